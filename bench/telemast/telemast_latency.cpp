// Latencies of Telemast on a simulated ring at 115200 baud (robot 1 master,
// this process station 0): a key pressed on a panel until the robot has it,
// and a display command sent by the robot until the panel shows it.
//   telemast_latency [--quick]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include "child.h"
#include "master_remote.h"
#include "stubs.h"
#include "telemast_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string bin(const char* name) { return std::string(getenv("VX_BUILD_DIR")) + "/bin/" + name; }

// A user takes a key or a redraw within 200 ms as immediate. The ring's own
// pace is the yardstick: a station waits for the token, and a short frame
// (57 wire bytes of an empty frame plus its payload) takes 3 to 4 ticks of
// 20 received bytes, so two stations pass the token about every 60 ms.
void report(const char* what, std::vector<double> v) {
  if (v.empty()) {
    printf("%s: no samples\n", what);
    return;
  }
  std::sort(v.begin(), v.end());
  printf(
      "%s, median: %.1f ms  (goal under 200 ms; yardstick one token rotation of 2 stations, about "
      "60 ms; "
      "min %.1f, max %.1f ms, %zu samples)\n",
      what, v[v.size() / 2], v.front(), v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
  if (argc > 1 && !quick) {
    fprintf(stderr, "usage: telemast_latency [--quick]\n");
    return 2;
  }
  const int samples = quick ? 5 : 20;
  signal(SIGPIPE, SIG_IGN);
  if (!getenv("VX_BUILD_DIR")) setenv("VX_BUILD_DIR", ".", 1);
  Child hub({bin("radio_airhub"), "--ports", "2", "--baud", "115200"});
  std::string p1 = hub.waitFor("port 1 ", 5000), p2 = hub.waitFor("port 2 ", 5000);
  p1 = p1.substr(p1.rfind(' ') + 1);
  p2 = p2.substr(p2.rfind(' ') + 1);
  hub.waitFor("ready", 5000);
  printf("-- starting the ring: robot 1 as master, this process as station 0\n");
  fflush(stdout);
  Child robot({bin("radio_station"), "--id", "1", "--com", "1", "--speed", "4", "--retry"},
              {"PCRADIO_COM1=" + p2});
  if (robot.waitFor("init 0", 15000).empty()) {
    printf("robot did not start\n");
    return 1;
  }

  setenv("PCRADIO_COM1", p1.c_str(), 1);
  kib_set_redraw_scope(RedrawAllWindows);
  KibConsole* panels = new KibConsole[MAXKIB];
  master_remote* settings = new master_remote();
  settings->rp.interface = 30;
  settings->rp.speed = 4;
  RADIOSetIoctl(settings->rp);
  if (RADIOInit() != 0) {
    printf("station 0 could not join the ring\n");
    return 1;
  }
  static char name[] = "telemast";
  static char* loopArgv[] = {name, nullptr};
  TelemastLoop loop(panels, settings, 1, loopArgv);
  auto runFor = [&](double ms) {
    auto t0 = Clock::now();
    while (msSince(t0) < ms) loop.pass();
  };
  runFor(500);

  std::vector<double> display, keys;
  printf("-- measuring %d display commands and %d keys\n", samples, samples);
  fflush(stdout);
  for (int i = 0; i < samples; i++) {
    int col = i % 16;
    char cmd[64];
    snprintf(cmd, sizeof cmd, "ossend 0 0903%02x", col);
    auto t0 = Clock::now();
    robot.send(cmd);
    while (!(panels[1].TextGraphics->cursorRow == 3 && panels[1].TextGraphics->cursorCol == col) &&
           msSince(t0) < 3000)
      loop.pass();
    if (msSince(t0) < 3000) display.push_back(msSince(t0));
    panels[1].LCD_SetPos(0, 0);
    runFor(50);
  }
  for (int i = 0; i < samples; i++) {
    auto t0 = Clock::now();
    panels[1].BlueButton4->do_callback();
    std::string got;
    while ((got = robot.waitFor("recv OS from=0", 0)).empty() && msSince(t0) < 3000) loop.pass();
    if (!got.empty()) keys.push_back(msSince(t0));
    runFor(50);
  }
  report("display command, robot -> panel (115200 baud)", display);
  report("key, panel -> robot (115200 baud)", keys);
  RADIOTerm();
  return 0;
}
