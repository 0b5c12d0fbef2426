// ferrix: sends a file to a controller over a serial line byte by byte, or
// receives one, optionally through an IRmate infrared adapter.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "interrupt.h"
#include "irmate.h"
#include "options.h"
#include "serial.h"
#include "transfer.h"

namespace {

int set_up_and_transfer(const RunSettings &s, SerialPort *port) {
  if (s.irmate) {
    printf("Initializing IRmate...\n");
    if (configure_serial(port, 9600, false)) return 1;
    int r = irmate_reset(port);
    if (r == 0) r = irmate_set_speed(port, s.baud);
    // On an interrupt the set-up stops where it is, and the transfer below
    // ends at once with its usual message.
    if (r == 1) return 1;
  }
  if (configure_serial(port, s.baud, !s.no_handshake)) return 1;
  if (s.mode == MODE_SEND) return download(s.file, port);
  return upload(s.file, port, s.mode == MODE_RECEIVE_NULL);
}

int run(const RunSettings &s) {
  SerialPort port;
  if (open_serial(s.device, &port)) return 1;
  // SIGINT, SIGTERM and SIGHUP are caught from here until the port has its
  // settings back: ended by their default action, ferrix would leave the
  // port as it set it.
  interrupt_begin();
  int result = set_up_and_transfer(s, &port);
  // Complete, failed or interrupted: the port gets its settings back here
  // and nowhere else.
  close_serial(&port);
  interrupt_end();
  return result;
}

// A standard stream that was closed at start would be given to the port by
// open(): progress text would go down the line and port bytes would count
// as keys. /dev/null takes those places first.
void hold_standard_streams() {
  int fd;
  do {
    fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  } while (fd >= 0 && fd <= STDERR_FILENO);
  if (fd > STDERR_FILENO) close(fd);
}

}  // namespace

int main(int argc, char **argv) {
  hold_standard_streams();
  // Unbuffered so that every progress line shows at once.
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    print_usage(stdout, argv[0]);
    return 0;
  }
  RunSettings settings;
  if (parse_command_line(argc, argv, &settings, stderr) != PARSE_OK) return 1;
  return run(settings) ? 1 : 0;
}
