// A live ring with this process as station 0: the protocol handler runs on
// the timer thread while the main thread sends, receives and reads the
// status, as Telemast does. Meant for the ThreadSanitizer build; the master
// is the radio station program on the simulated air.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "stubs.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  FILE* in = nullptr;   // its standard input
  FILE* out = nullptr;  // its standard output
};

Child spawn(const std::vector<std::string>& argv, const char* env_name = nullptr,
            const std::string& env_value = "") {
  int to[2], from[2];
  if (pipe(to) != 0 || pipe(from) != 0) return {};
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(to[0], 0);
    dup2(from[1], 1);
    close(to[1]);
    close(from[0]);
    if (env_name) setenv(env_name, env_value.c_str(), 1);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  close(to[0]);
  close(from[1]);
  c.in = fdopen(to[1], "w");
  c.out = fdopen(from[0], "r");
  return c;
}

int finish(Child& c, int sig) {
  if (sig) kill(c.pid, sig);
  if (c.in) fclose(c.in);
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (c.out) fclose(c.out);
  return status;
}

TEST(LiveRing, StationZeroWithARealMaster) {
  const char* build = getenv("VX_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  std::string bin = std::string(build) + "/bin/";
  Child hub = spawn({bin + "radio_airhub", "--ports", "2", "--no-trace"});
  ASSERT_GT(hub.pid, 0);
  char line[256], path1[128] = "", path2[128] = "";
  while (fgets(line, sizeof line, hub.out) && strncmp(line, "ready", 5) != 0) {
    int k;
    char p[128];
    if (sscanf(line, "port %d %127s", &k, p) == 2) strcpy(k == 1 ? path1 : path2, p);
  }
  ASSERT_TRUE(path1[0] && path2[0]);

  Child master = spawn({bin + "radio_station", "--id", "1", "--com", "1"}, "PCRADIO_COM1", path1);
  ASSERT_GT(master.pid, 0);
  setenv("PCRADIO_COM9", path2, 1);
  RadioIOParameters p;
  RADIOGetIoctl(&p);
  p.interface = 38;
  p.id = 0;
  RADIOSetIoctl(p);
  auto t0 = Clock::now();
  ASSERT_EQ(RADIOInit(), 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(15));

  for (int i = 0; i < 5; i++) fprintf(master.in, "ossend 0 06%02x\n", 0x41 + i);
  fflush(master.in);
  int received = 0, status_reads = 0;
  BYTE key[2] = {CODEKeyPressed, KeyGreen};
  auto end = Clock::now() + std::chrono::seconds(4);
  while (Clock::now() < end) {
    RadioStatus s;
    RADIOGetStatus(&s);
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

  fprintf(master.in, "quit\n");
  fflush(master.in);
  int st = finish(master, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "master station ended badly: " << st;
  finish(hub, SIGTERM);
}

}  // namespace
