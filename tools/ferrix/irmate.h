// Programming an IRmate infrared adapter through its control lines: the
// adapter takes commands while the port runs at 9600 baud.
#ifndef FERRIX_IRMATE_H
#define FERRIX_IRMATE_H

#include "serial.h"

// Each returns 0, 1 after a failure (message printed) or SERIAL_INTERRUPTED.
int irmate_reset(SerialPort *port);
int irmate_set_speed(SerialPort *port, long baud);

#endif
