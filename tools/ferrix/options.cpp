/*
 * Turns the ferrix command line into RunSettings, along with the helpers it relies on: reading a
 * baud number, mapping a rate to an IRmate speed code, mapping a COM name to a device path and
 * printing the usage text. parse_command_line walks the arguments left to right into settings the
 * caller already filled with defaults, so a repeated option keeps its last value and the last
 * plain argument becomes the file.
 */
#include "options.h"

#include <climits>
#include <cstring>

namespace {

struct BaudEntry {
  long baud;
  int irmate_code;
};

// The rates the controller's serial line and the IRmate adapter both know.
const BaudEntry kBaudTable[] = {
    {2400, 8}, {9600, 4}, {19200, 3}, {38400, 2}, {57600, 1}, {115200, 0},
};

}  // namespace

int irmate_speed_code(long baud) {
  // A linear search over the table: 38400 gives 2, while 4800 or 0 gives -1.
  for (const BaudEntry &e : kBaudTable)
    if (e.baud == baud) return e.irmate_code;
  return -1;
}

long parse_baud(const char *text) {
  const char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    int digit = *p - '0';
    // Saturate: an absurd number is just as illegal a rate, and is still
    // shown close to what was typed.
    if (!negative) {
      // value > (LONG_MAX - digit) / 10 tests whether value * 10 + digit would exceed LONG_MAX
      // without computing the overflowing product; the negative branch does the same toward
      // LONG_MIN.
      value = (value > (LONG_MAX - digit) / 10) ? LONG_MAX : value * 10 + digit;
    } else {
      value = (value < (LONG_MIN + digit) / 10) ? LONG_MIN : value * 10 - digit;
    }
  }
  return value;
}

std::string device_path(const std::string &name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return name;
  long n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    char c = name[i];
    // Only digits may follow, so "COM3" gives /dev/ttyS2 while "COM3x" stays a path; stopping once
    // n passes 100000 keeps n * 10 from overflowing.
    if (c < '0' || c > '9' || n > 100000) return name;
    n = n * 10 + (c - '0');
  }
  // "COM0" stays a path, as does "COM" with no digits, which the length test already returned.
  if (n < 1) return name;
  return "/dev/ttyS" + std::to_string(n - 1);
}

void print_usage(FILE *err, const char *program) {
  fprintf(err, "Ferrix 1.3 for Windows\n");
  fprintf(err, "Usage: %s [OPTIONS] <FILE>\n\n", program);
  fprintf(err, "Available OPTIONS:\n");
  fprintf(err, "-c <DEVICE>    Serial device to use\n");
  fprintf(err, "-b <BAUD>      Transmission speed. Must be one of the following values:\n");
  fprintf(err, "               2400, 9600, 19200, 38400, 57600, 115200\n");
  fprintf(err, "-r [MODE]      Receive file. The reception will allways stop upon key press\n");
  fprintf(err, "               MODE='NULL' stops receiving upon reception of an 0x0-character\n");
  fprintf(err, "-nohandshake   Don't use RTS/CTS handshaking\n");
  fprintf(err, "-irmate        Enable transmission via IRmate (includes -nohandshake)\n");
  fprintf(err, "\n");
  fprintf(err, "Default values: -c COM1 -b 115200\n");
}

int parse_command_line(int argc, char **argv, RunSettings *s, FILE *err) {
  const char *program = argc > 0 && argv[0] ? argv[0] : "ferrix";
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (strcmp(arg, "-c") == 0) {
      if (i + 1 >= argc) {
        fprintf(err, "Device name missing\n");
        return PARSE_DEVICE_MISSING;
      }
      s->device = argv[++i];
    } else if (strcmp(arg, "-b") == 0) {
      if (i + 1 >= argc) {
        fprintf(err, "Baud rate missing\n");
        return PARSE_BAUD_MISSING;
      }
      s->baud = parse_baud(argv[++i]);
    } else if (strcmp(arg, "-r") == 0) {
      s->mode = MODE_RECEIVE;
      // NULL is taken as the mode of -r only when the next argument is exactly that word; any
      // other next argument is read on its own.
      if (i + 1 < argc && strcmp(argv[i + 1], "NULL") == 0) {
        s->mode = MODE_RECEIVE_NULL;
        ++i;
      }
    } else if (strcmp(arg, "-nohandshake") == 0) {
      s->no_handshake = true;
    } else if (strcmp(arg, "-irmate") == 0) {
      s->irmate = true;
      s->no_handshake = true;
    } else if (arg[0] == '-') {
      fprintf(err, "Unknown option: %s\n", arg);
      return PARSE_UNKNOWN_OPTION;
    } else {
      s->file = arg;
    }
  }
  if (s->file.empty()) {
    print_usage(err, program);
    return PARSE_USAGE;
  }
  return PARSE_OK;
}
