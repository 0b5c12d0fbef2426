// Vigilon's robot links under load, in a network namespace of its own:
//   - 24-bit pictures decoded and applied per second, 1 robot and 16 robots
//     (robot stand-ins streaming pictures back to back),
//   - the same stream into socat writing to /dev/null, as the ceiling,
//   - key latency from the click to the key message's bytes at the robot,
//   - CPU used by the workers of 16 idle connected robots.
// Needs root (for the namespace), the stand-in in build/bin and socat.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <FL/Fl.H>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "NetworkServer.h"
#include "Settings.h"
#include "Robot.h"
#include "WindowHooks.h"
#include "private_net.h"
#include "standin.h"

namespace {

using Clock = std::chrono::steady_clock;
FILE* report;  // the figures; standard output takes the workers' diagnostics

double secondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string robotAddr(int i) { return "127.0.0." + std::to_string(11 + i); }

in_addr addr(const std::string& a) {
  in_addr x;
  inet_pton(AF_INET, a.c_str(), &x);
  return x;
}

int marker(Robot* r) {
  Fl::lock();
  int v = r->console->TextGraphics->lcdPixels[63][127][0];
  Fl::unlock();
  return v;
}

// n robots stream `each` pictures each; returns pictures applied per second.
double pictureRate(std::vector<Robot*>& robots, int n, int each, int mark) {
  std::vector<StandIn> s(n);
  char script[128];
  snprintf(script, sizeof(script), "connect\npictures %d 0\nmsg 1 03 3F 7F %02X\nsleep 500\n",
           each, mark);
  auto t0 = Clock::now();
  for (int i = 0; i < n; i++) s[i].start("127.0.0.1", robotAddr(i), script);
  for (int i = 0; i < n; i++)
    while (marker(robots[i]) != mark) {
      if (secondsSince(t0) > 120) return 0;
      usleep(200);
    }
  double secs = secondsSince(t0);
  for (auto& x : s) x.wait(5000, [] { usleep(1000); });
  return n * each / secs;
}

double socatCeiling(int pictures) {
  pid_t pid;
  const char* argv[] = {"socat", "-u", "TCP-LISTEN:10002,bind=127.0.0.1,reuseaddr",
                        "OPEN:/dev/null", nullptr};
  if (posix_spawnp(&pid, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return 0;
  usleep(200000);
  StandIn s;
  std::string script = "connect\npictures " + std::to_string(pictures) + " 0\n";
  auto t0 = Clock::now();
  s.start("127.0.0.1:10002", "127.0.0.99", script);
  s.wait(120000, [] { usleep(500); });
  int st;
  waitpid(pid, &st, 0);  // socat ends at the end of the stream: all bytes taken
  return pictures / secondsSince(t0);
}

int connectFrom(const std::string& from) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in me = {};
  me.sin_family = AF_INET;
  me.sin_addr = addr(from);
  bind(fd, (sockaddr*)&me, sizeof(me));
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(SERVER_PORT);
  to.sin_addr = addr("127.0.0.1");
  for (int i = 0; i < 500; i++) {
    if (connect(fd, (sockaddr*)&to, sizeof(to)) == 0) return fd;
    usleep(10000);
  }
  return -1;
}

void keyLatency(Robot* robot, int fd) {
  std::vector<double> us;
  for (int i = 0; i < 300; i++) {
    auto t0 = Clock::now();
    Fl::lock();
    robot->console->RedButton1->do_callback();  // what a click does
    Fl::unlock();
    unsigned char m[8];
    size_t got = 0;
    while (got < 8) {
      ssize_t n = recv(fd, m + got, 8 - got, 0);
      if (n <= 0) return;
      got += (size_t)n;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    usleep(2000);
  }
  std::sort(us.begin(), us.end());
  fprintf(report, "key latency, click to bytes at the robot: median %.0f us, 99th %.0f us, "
                  "max %.0f us (target under 5 ms)\n",
          us[us.size() / 2], us[us.size() * 99 / 100], us.back());
}

double cpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  report = fdopen(dup(1), "w");
  setvbuf(report, nullptr, _IOLBF, 0);
  if (!enterPrivateNetwork()) {
    fprintf(report, "vigilon_link_bench: needs root for a network namespace; skipped\n");
    return 0;
  }
  if (!freopen("/dev/null", "w", stdout)) return 1;
  char dir[] = "/tmp/vigilon-bench-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  setenv("VIGILON_SERVER_ADDRESS", "127.0.0.1", 1);

  installWindowHooks();  // as the main window does: workers take the toolkit lock
  std::vector<Robot*> robots;
  for (int i = 0; i < 16; i++)
    robots.push_back(new Robot(11 + i, addr(robotAddr(i)), nullptr));
  Fl::unlock();  // this thread takes the lock only to look

  const int kOne = 2000, kEach = 200;
  fprintf(report, "24-bit pictures (14408 bytes each) decoded and applied:\n");
  fprintf(report, "  1 robot:   %.0f pictures/s (target at least 500)\n",
          pictureRate(robots, 1, kOne, 0x55));
  fprintf(report, "  16 robots: %.0f pictures/s in all\n", pictureRate(robots, 16, kEach, 0x66));
  fprintf(report, "  ceiling, the same stream into socat to /dev/null: %.0f pictures/s\n",
          socatCeiling(kOne));

  // Idle: 16 connected robots that send nothing.
  std::vector<int> fds;
  for (int i = 0; i < 16; i++) fds.push_back(connectFrom(robotAddr(i)));
  usleep(300000);
  keyLatency(robots[0], fds[0]);
  double c0 = cpuSeconds();
  auto t0 = Clock::now();
  sleep(3);
  double cpu = (cpuSeconds() - c0) / secondsSince(t0);
  fprintf(report, "16 idle connected robots: workers use %.0f%% of one core\n", cpu * 100);
  for (int fd : fds) close(fd);
  unlink("messagelog.txt");
  rmdir(dir);
  return 0;
}
