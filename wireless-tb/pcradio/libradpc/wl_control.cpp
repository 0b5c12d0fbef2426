#include "wl_control.h"

#include <sys/ioctl.h>
#include <time.h>

#include "rs232.h"

namespace {

// The radio module needs about 2 ms after a change of RTS before it keys up
// or listens again.
void pause_2ms() {
  struct timespec ts = {0, 2 * 1000 * 1000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void set_rts(int einterface, bool on) {
  int fd = serial_fd(einterface);
  if (fd >= 0) {
    int bits = TIOCM_RTS;
    // Pseudo-terminals have no modem lines; the failure is of no concern.
    (void)ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
  }
}

}  // namespace

void WL_SEND(int einterface) {
  set_rts(einterface, true);
  pause_2ms();
}

void WL_RECV(int einterface) {
  set_rts(einterface, false);
  pause_2ms();
}

int WL_CD(int einterface) { return 0; }
