// The controller's serial calls on a PC serial port (termios). Ports are named
// by interface number: 30..53 stand for COM1..COM24. COMn is /dev/ttyS(n-1)
// unless the environment variable PCRADIO_COMn names another device.
#ifndef PCRADIO_RS232_H
#define PCRADIO_RS232_H

enum {
  SERIAL_FIRST_INTERFACE = 30,  // COM1
  SERIAL_PORTS = 24             // COM1..COM24
};

// Results of the OS_ calls besides 0 (success). The codes are the
// controller's, so a code means something else in each call.
enum {
  // OS_InitRS232
  SERIAL_INIT_SETUP_FAILED = 1,   // a settings step failed; the port stays open
  SERIAL_INIT_OPEN_FAILED = 2,    // the device could not be opened
  SERIAL_INIT_BAD_BAUD = 3,       // baud index outside 0..7
  SERIAL_INIT_BAD_INTERFACE = 4,  // interface outside 30..53
  // OS_RecvRS232
  SERIAL_RECV_NO_BYTE = 1,  // the read ended without a byte
  SERIAL_RECV_FAILED = 2,   // the read failed
  // OS_SendCharRS232, OS_SendRS232
  SERIAL_SEND_FAILED = 3,  // the write failed
  // OS_SendCharRS232, OS_RecvRS232 and the flushes
  SERIAL_NOT_OPEN = 10  // interface outside 30..53, port not open, or flush failed
};

// Results of the count calls when the port cannot be asked.
enum { SERIAL_BAD_INTERFACE = -246, SERIAL_STATUS_UNREADABLE = -254 };

int OS_InitRS232(int baud, int handshake, int serInterface);
int OS_SendCharRS232(int chr, int serInterface);
int OS_SendRS232(char* chr, int serInterface);
int OS_RecvRS232(char* theByte, int serInterface);
int OS_FlushInRS232(int serInterface);
int OS_FlushOutRS232(int serInterface);
int OS_CheckInRS232(int serInterface);
int OS_CheckOutRS232(int serInterface);

// Settings steps of OS_InitRS232; they take the port number (interface - 30)
// and return 1 for success, 0 for failure.
int SetSerialTransmissionParameter(int serNum, int theBaudrate, int theStopbits, int theParity,
                                   int theDataBits);
int SetSerialProtocol(int serNum, int theProtocol);
int SetTimeOut(int serNum, unsigned long theTimeOut);

// Baud rate of a baud index 0..7; 9600 for any other index.
int serial_baud_of_index(int index);
// Device path of port serNum (0..23) into buf; returns buf.
char* serial_device_name(int serNum, char* buf, int bufsize);
// Descriptor of an open port, -1 otherwise (for the transmit switch).
int serial_fd(int serInterface);

#endif
