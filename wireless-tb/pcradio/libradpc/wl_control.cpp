#include "wl_control.h"

#include <sys/ioctl.h>

#include "os_timer.h"
#include "rs232.h"

namespace {

// The radio module needs about 2 ms after a change of RTS before it keys up
// or listens again.
constexpr long long kSwitchPauseNs = 2 * 1000 * 1000;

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
  os_sleep_ns(kSwitchPauseNs);
}

void WL_RECV(int einterface) {
  set_rts(einterface, false);
  os_sleep_ns(kSwitchPauseNs);
}

int WL_CD(int einterface) { return 0; }
