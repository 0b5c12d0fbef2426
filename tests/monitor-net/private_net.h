// A network namespace of the test's own: only loopback, up. Every socket a
// test binds then lives there (nothing can leave the machine), and parallel
// tests never fight over Vigilon's fixed port. Needs root; call it before the
// test starts threads (threads made later inherit it).
#ifndef VX_TEST_PRIVATE_NET_H
#define VX_TEST_PRIVATE_NET_H

#include <net/if.h>
#include <sched.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

inline bool enterPrivateNetwork() {
  static int state = 0;  // 0 not tried, 1 in, -1 failed
  if (state != 0) return state > 0;
  state = -1;
  if (unshare(CLONE_NEWNET) != 0) return false;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq ifr;
  memset(&ifr, 0, sizeof(ifr));
  strcpy(ifr.ifr_name, "lo");
  bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  close(fd);
  if (ok) state = 1;
  return ok;
}

#define REQUIRE_PRIVATE_NET() \
  if (!enterPrivateNetwork()) GTEST_SKIP() << "needs root for a network namespace of its own"

#endif
