// Fuzzes ferrix's command line: the input, split at zero bytes, is the
// argument list; every argument is also read as a baud rate and a port name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> args{"ferrix"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back((char)data[i]);
    }
  }
  args.push_back(current);
  std::vector<char *> argv;
  for (std::string &a : args) {
    argv.push_back(&a[0]);
    long baud = parse_baud(a.c_str());
    (void)irmate_speed_code(baud);
    (void)device_path(a);
  }
  argv.push_back(nullptr);
  static FILE *sink = fopen("/dev/null", "w");
  RunSettings settings;
  parse_command_line((int)args.size(), argv.data(), &settings, sink);
  return 0;
}
