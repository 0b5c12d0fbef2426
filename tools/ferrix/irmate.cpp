#include "irmate.h"

#include <cstdio>

#include "options.h"

// The waits are the adapter's: DTR low for 2 ms resets it, and it needs
// 100 ms after power-up and after a speed code before it takes data again.
int irmate_reset(SerialPort *port) {
  if (set_lines(port, LINE_RTS | LINE_DTR)) return 1;
  sleep_ms(100);
  if (clear_lines(port, LINE_DTR)) return 1;
  sleep_ms(2);
  if (set_lines(port, LINE_DTR)) return 1;
  sleep_ms(2);
  return 0;
}

int irmate_set_speed(SerialPort *port, long baud) {
  int code = irmate_speed_code(baud);
  if (code < 0) {
    fprintf(stderr, "Illegal baud rate (%ld)\n", baud);
    return 1;
  }
  // With RTS low the adapter reads the next byte as its speed code.
  if (clear_lines(port, LINE_RTS)) return 1;
  sleep_ms(2);
  if (serial_write_byte(port, (unsigned char)code)) return 1;
  sleep_ms(100);
  return set_lines(port, LINE_RTS);
}
