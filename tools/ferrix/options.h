// Command line of ferrix: run settings, the baud rate table and the usage text.
#ifndef FERRIX_OPTIONS_H
#define FERRIX_OPTIONS_H

#include <cstdio>
#include <string>

enum FerrixMode { MODE_SEND, MODE_RECEIVE, MODE_RECEIVE_NULL };

struct RunSettings {
  std::string device = "COM1";
  long baud = 115200;
  FerrixMode mode = MODE_SEND;
  bool no_handshake = false;  // when off, output waits for CTS
  bool irmate = false;        // implies no_handshake
  std::string file;           // required
};

// Results of parse_command_line; each one but PARSE_OK has printed its message.
enum ParseResult {
  PARSE_OK = 0,
  PARSE_USAGE = 1,           // no arguments or no file name: usage text shown
  PARSE_DEVICE_MISSING = 2,  // -c was the last argument
  PARSE_BAUD_MISSING = 3,    // -b was the last argument
  PARSE_UNKNOWN_OPTION = 4,
};

// Takes the arguments in order into *settings; messages go to err.
int parse_command_line(int argc, char **argv, RunSettings *settings, FILE *err);

void print_usage(FILE *err, const char *program);

// A decimal number the way the -b argument is read: leading blanks, an
// optional sign, digits up to the first non-digit; no digits give 0. Values
// beyond the range of long saturate instead of overflowing.
long parse_baud(const char *text);

// Speed code an IRmate adapter takes for a baud rate; -1 for a rate that
// is not one of 2400, 9600, 19200, 38400, 57600, 115200.
int irmate_speed_code(long baud);

// "COMn" (n >= 1) names /dev/ttyS{n-1}; any other name is a device path.
std::string device_path(const std::string &name);

#endif
