// A live ring with this process as station 0: the protocol handler runs on
// the timer thread while the main thread sends, receives and reads the
// status, as Telemast does. Meant for the ThreadSanitizer build; the master
// is the radio station program on the simulated air.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "child.h"
#include "stubs.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(LiveRing, StationZeroWithARealMaster) {
  const char* build = getenv("VX_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  std::string bin = std::string(build) + "/bin/";
  Child hub({bin + "radio_airhub", "--ports", "2", "--no-trace"});
  std::string path[3];
  for (int k = 1; k <= 2; k++) {
    std::string line = hub.waitFor("port " + std::to_string(k) + " ", 5000);
    ASSERT_FALSE(line.empty()) << hub.dump();
    path[k] = line.substr(line.rfind(' ') + 1);
  }
  ASSERT_FALSE(hub.waitFor("ready", 5000).empty()) << hub.dump();

  Child master({bin + "radio_station", "--id", "1", "--com", "1"}, {"PCRADIO_COM1=" + path[1]});
  setenv("PCRADIO_COM9", path[2].c_str(), 1);
  RadioIOParameters p;
  RADIOGetIoctl(&p);
  p.interface = 38;
  p.id = 0;
  RADIOSetIoctl(p);
  auto t0 = Clock::now();
  ASSERT_EQ(RADIOInit(), 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(15));

  for (int i = 0; i < 5; i++) {
    char cmd[32];
    snprintf(cmd, sizeof cmd, "ossend 0 06%02x", 0x41 + i);
    master.send(cmd);
  }
  int received = 0, status_reads = 0;
  BYTE key[2] = {CODEKeyPressed, KeyGreen};
  auto end = Clock::now() + std::chrono::seconds(4);
  while (Clock::now() < end) {
    RadioStatus s;
    RADIOGetStatus(&s);
    RadioDrops d;  // counted by the handler meanwhile
    RADIO_GetDrops(&d);
    status_reads++;
    RADIO_SysSend(OS, 1, 2, key);
    while (RADIO_SysCheck() > 0) {
      BYTE from, buf[MSGMAXLEN];
      int len;
      ASSERT_EQ(RADIO_SysRecv(&from, &len, buf), 0);
      EXPECT_EQ(from, 1);
      EXPECT_EQ(len, 2);
      EXPECT_EQ(buf[0], CODEPutChar);
      EXPECT_EQ(buf[1], 0x41 + received);
      received++;
    }
    usleep(1000);
  }
  RadioStatus s;
  RADIOGetStatus(&s);
  EXPECT_EQ(s.master, 1);
  EXPECT_TRUE(s.active[0] && s.active[1]);
  EXPECT_EQ(received, 5);
  EXPECT_EQ(RADIOTerm(), 1);

  master.send("quit");
  int st = master.wait(10000);
  EXPECT_TRUE(st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0)
      << "master station ended badly: " << st << "\n"
      << master.dump();
}

}  // namespace
