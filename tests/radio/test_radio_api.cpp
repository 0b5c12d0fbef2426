// Public radio calls over a pseudo-terminal: results before, during and after
// a start, settings, a start that hears no ring, and a station that makes
// itself master of an empty ring.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "radio_state.h"
#include "stubs.h"

namespace {

using Clock = std::chrono::steady_clock;

// A pty whose far end nobody uses: what the station sends is read and
// dropped, nothing is ever heard.
struct SilentAir {
  // Master side of the pty; the slave's path is what the library opens as COMn.
  int master;
  std::atomic<bool> stop{false};
  std::thread drain;
  explicit SilentAir(int com) {
    // Non-blocking, so the drain thread never hangs in read.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(master);
    unlockpt(master);
    // Points the library's COMn at the slave before any start uses it.
    setenv(("PCRADIO_COM" + std::to_string(com)).c_str(), ptsname(master), 1);
    drain = std::thread([this] {
      char buf[512];
      while (!stop) {
        struct pollfd p = {master, POLLIN, 0};
        // The 20 ms poll lets the thread see stop promptly; after a failed read it sleeps 1 ms so
        // the loop does not spin.
        if (poll(&p, 1, 20) > 0 && read(master, buf, sizeof buf) < 0) usleep(1000);
      }
    });
  }
  // The thread is joined before the descriptor is closed, so it never reads a closed fd.
  ~SilentAir() {
    stop = true;
    drain.join();
    close(master);
  }
};

RadioIOParameters params(int com, int id, int debug = 0) {
  RadioIOParameters p;
  RADIOGetIoctl(&p);
  // The interface for COMn is 30 + n - 1, so COM1 is 30 and 29 lies below the range.
  p.interface = 30 + com - 1;
  p.speed = 4;
  p.id = id;
  p.debug = debug;
  return p;
}

// Before any start: the system calls give -1, stopping gives 0, null status and drop pointers give
// 1, a null settings pointer gives -1, and status is still readable.
TEST(RadioApi, StoppedRadio) {
  BYTE buf[MSGMAXLEN] = {0}, id;
  int len;
  EXPECT_EQ(RADIO_SysSend(OS, 1, 2, buf), -1);
  EXPECT_EQ(RADIO_SysCheck(), -1);
  EXPECT_EQ(RADIO_SysRecv(&id, &len, buf), -1);
  EXPECT_EQ(RADIOTerm(), 0);
  EXPECT_EQ(RADIOGetStatus(nullptr), 1);
  EXPECT_EQ(RADIO_GetDrops(nullptr), 1);
  EXPECT_EQ(RADIO_GetIoctl(nullptr), -1);
  RadioStatus s;
  EXPECT_EQ(RADIOGetStatus(&s), 0);
}

TEST(RadioApi, SettingsRoundTrip) {
  RadioIOParameters p;
  RADIOGetIoctl(&p);
  EXPECT_EQ(p.interface, 31);
  EXPECT_EQ(p.speed, DEFAULT_RADIO_SPEED);
  EXPECT_EQ(p.id, PCID);
  // Field order: interface, speed, id, remoteOn, imageTransfer, debug, protocol.
  RadioIOParameters in = {45, 2, 7, 1, 1, 3, 99};
  RADIOSetIoctl(in);
  RadioIOParameters out;
  out.protocol = 1234;
  RADIOGetIoctl(&out);
  EXPECT_EQ(out.interface, 45);
  EXPECT_EQ(out.speed, 2);
  EXPECT_EQ(out.id, 7);
  EXPECT_EQ(out.remoteOn, 1);
  EXPECT_EQ(out.imageTransfer, 1);
  EXPECT_EQ(out.debug, 3);
  // The get call leaves protocol as the caller set it, so 1234 survives.
  EXPECT_EQ(out.protocol, 1234) << "protocol is the caller's";
}

TEST(RadioApi, StartFailures) {
  RadioIOParameters p = params(1, 0);
  p.interface = 29;
  RADIOSetIoctl(p);
  testing::internal::CaptureStdout();
  // 29 lies below the serial interfaces, so the serial open fails with 4, which is printed.
  EXPECT_EQ(RADIOInit(), 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR init rs232, error 4\n");
  EXPECT_EQ(RADIO_SysCheck(), -1);
  p = params(1, 16);
  RADIOSetIoctl(p);
  testing::internal::CaptureStdout();
  // Ids must be 0 to 15; 16 is refused with its own code.
  EXPECT_EQ(RADIOInit(), RADIO_INIT_BAD_ID);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR station id 16, must be 0 to 15\n");
  p = params(1, 0);
  setenv("PCRADIO_COM1", "/nonexistent/tty", 1);
  RADIOSetIoctl(p);
  testing::internal::CaptureStdout();
  EXPECT_EQ(RADIOInit(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR init rs232, error 2\n");
}

// Nothing is ever heard on this pty, so the start gives up after about ten seconds and leaves the
// radio stopped and listening.
TEST(RadioApi, SilentRingTimesOutAfterTenSeconds) {
  SilentAir air(2);
  RADIOSetIoctl(params(2, 0));
  testing::internal::CaptureStdout();
  auto s = Clock::now();
  EXPECT_EQ(RADIOInit(), RADIO_INIT_TIMEOUT);
  auto took = Clock::now() - s;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a silent ring prints nothing";
  EXPECT_GE(took, std::chrono::milliseconds(9500));
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_EQ(RADIO_SysCheck(), -1);
  EXPECT_EQ(lowmode_now(), 0) << "listening after the time-out";
  EXPECT_EQ(RADIOTerm(), 0);
}

TEST(RadioApi, LoneStationBecomesMasterAndKeepsItsPort) {
  SilentAir air(3);
  RADIOSetIoctl(params(3, 1));
  auto s = Clock::now();
  // Alone on the air, station 1 makes itself master within 12 seconds, with only its own flag set.
  ASSERT_EQ(RADIOInit(), 0);
  EXPECT_LT(Clock::now() - s, std::chrono::seconds(12));
  RadioStatus st;
  RADIOGetStatus(&st);
  EXPECT_EQ(st.master, 1);
  EXPECT_EQ(st.active[1], 1);
  for (int i = 0; i < 16; i++) {
    if (i == 1) continue;
    EXPECT_EQ(st.active[i], 0) << i;
  }
  EXPECT_EQ(RADIO_SysCheck(), 0);

  // A second start while running: at once, same port, whatever is stored.
  RADIOSetIoctl(params(4, 1));
  s = Clock::now();
  EXPECT_EQ(RADIOInit(), 0);
  EXPECT_LT(Clock::now() - s, std::chrono::milliseconds(100));
  EXPECT_EQ(port_itf, 32);

  BYTE big[MSGMAXLEN + 1] = {0};
  EXPECT_EQ(RADIO_SysSend(OS, 2, MSGMAXLEN + 1, big), 1);
  EXPECT_EQ(RADIO_SysSend(OS, 2, 2, big), 0);
  // Stopping a running radio returns 1; a second stop finds nothing running and returns 0.
  EXPECT_EQ(RADIOTerm(), 1);
  EXPECT_EQ(RADIO_SysCheck(), -1);
  EXPECT_EQ(RADIOTerm(), 0);
  EXPECT_EQ(lowmode_now(), 0);

  // Stopped, the queues keep what they hold: a full send queue refuses.
  int queued = 0;
  while (RADIO_Send(2, 2, big) == 0 && queued < 20) queued++;
  // The user send queue holds 8 messages; a ninth, an oversized one or a null buffer are each
  // refused with 1.
  EXPECT_EQ(queue_length(&sendqueue), 8);
  EXPECT_EQ(RADIO_Send(2, 2, big), 1);
  EXPECT_EQ(RADIO_Send(2, MSGMAXLEN + 1, big), 1);
  EXPECT_EQ(RADIO_Send(2, 3, nullptr), 1);
}

}  // namespace
