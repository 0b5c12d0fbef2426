// Serial port of ferrix on termios: raw 8N1, CLOCAL, RTS/CTS handshake only
// when asked, no software flow control. Every call that fails prints its one
// message on standard error and returns nonzero; the caller ends the run.
#ifndef FERRIX_SERIAL_H
#define FERRIX_SERIAL_H

#include <string>
#include <termios.h>

struct SerialPort {
  int fd = -1;
  int read_timeout_ms = 0;  // 0: a read does not wait
  bool saved = false;       // the settings found at open are in `before`
  struct termios before;
};

// What serial_write_byte and serial_drain return when a transfer was
// interrupted (interrupt.h) while they waited; nothing is printed.
enum { SERIAL_INTERRUPTED = 2 };

// Control-line selector of set_lines and clear_lines.
enum { LINE_RTS = 1, LINE_DTR = 2 };

// Opens the device for reading and writing, for this process alone. name is
// what the user gave ("COMn" or a device path); it is also what the message shows.
int open_serial(const std::string &name, SerialPort *port);

// Checks the baud rate, then sets the port to raw 8N1 at that rate with RTS
// and DTR held on and CTS flow control when handshake is set.
int configure_serial(SerialPort *port, long baud, bool handshake);

int set_read_timeout(SerialPort *port, int seconds);

// 0, 1 after a failure (message printed) or SERIAL_INTERRUPTED.
int serial_write_byte(SerialPort *port, unsigned char byte);

// 1 when a byte arrived, 0 when the read time-out passed without one or
// the transfer was interrupted, -1 when the port failed or hung up
// (message printed).
int serial_read_byte(SerialPort *port, unsigned char *byte);

// Raise or lower RTS (bit 0), then DTR (bit 1); both are tried before a
// failure is reported.
int set_lines(SerialPort *port, int selector);
int clear_lines(SerialPort *port, int selector);

// Waits until every byte written has left the port: a download is done
// when the bytes are on the line, not when they sit in the driver's queue.
// 0, 1 after a failure (message printed) or SERIAL_INTERRUPTED.
int serial_drain(SerialPort *port);

// Drops what is still queued for sending and returns how many bytes that
// were: bytes written that never left the port (0 when the driver cannot
// tell).
long serial_discard_output(SerialPort *port);

// Waits; cut short by an interrupt (interrupt.h): 0, or SERIAL_INTERRUPTED.
int sleep_ms(int milliseconds);

// Puts back the settings the port had when it was opened and closes it:
// the one way a run gives its port back, however the run ended.
void close_serial(SerialPort *port);

#endif
