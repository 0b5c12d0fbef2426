#include "irmate.h"

#include <cstdio>

#include "options.h"

// The waits are the adapter's: DTR low for 2 ms resets it, and it needs
// 100 ms after power-up and after a speed code before it takes data again.
// An interrupt ends the set-up at the next wait.
int irmate_reset(SerialPort *port) {
  if (set_lines(port, LINE_RTS | LINE_DTR)) return 1;
  if (sleep_ms(100)) return SERIAL_INTERRUPTED;
  if (clear_lines(port, LINE_DTR)) return 1;
  if (sleep_ms(2)) return SERIAL_INTERRUPTED;
  if (set_lines(port, LINE_DTR)) return 1;
  return sleep_ms(2);
}

int irmate_set_speed(SerialPort *port, long baud) {
  int code = irmate_speed_code(baud);
  if (code < 0) {
    fprintf(stderr, "Illegal baud rate (%ld)\n", baud);
    return 1;
  }
  // With RTS low the adapter reads the next byte as its speed code.
  if (clear_lines(port, LINE_RTS)) return 1;
  if (sleep_ms(2)) return SERIAL_INTERRUPTED;
  if (int r = serial_write_byte(port, (unsigned char)code)) return r;
  if (sleep_ms(100)) return SERIAL_INTERRUPTED;
  return set_lines(port, LINE_RTS);
}
