// Latencies of Telemast on a simulated ring at 115200 baud (robot 1 master,
// this process station 0): a key pressed on a panel until the robot has it,
// and a display command sent by the robot until the panel shows it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include "child.h"
#include "master_remote.h"
#include "stubs.h"
#include "telemast_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::string bin(const char* name) { return std::string(getenv("VX_BUILD_DIR")) + "/bin/" + name; }

void report(const char* what, std::vector<double> v) {
  if (v.empty()) {
    printf("%s: no samples\n", what);
    return;
  }
  std::sort(v.begin(), v.end());
  printf("%s: min %.1f ms, median %.1f ms, max %.1f ms (%zu samples)\n", what, v.front(), v[v.size() / 2], v.back(),
         v.size());
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  if (!getenv("VX_BUILD_DIR")) setenv("VX_BUILD_DIR", ".", 1);
  Child hub({bin("radio_airhub"), "--ports", "2", "--baud", "115200"});
  std::string p1 = hub.waitFor("port 1 ", 5000), p2 = hub.waitFor("port 2 ", 5000);
  p1 = p1.substr(p1.rfind(' ') + 1);
  p2 = p2.substr(p2.rfind(' ') + 1);
  hub.waitFor("ready", 5000);
  Child robot({bin("radio_station"), "--id", "1", "--com", "1", "--speed", "4", "--retry"}, {"PCRADIO_COM1=" + p2});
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
  static char* argv[] = {name, nullptr};
  TelemastLoop loop(panels, settings, 1, argv);
  auto runFor = [&](double ms) {
    auto t0 = Clock::now();
    while (msSince(t0) < ms) loop.pass();
  };
  runFor(500);

  std::vector<double> display, keys;
  for (int i = 0; i < 20; i++) {
    int col = i % 16;
    char cmd[64];
    snprintf(cmd, sizeof cmd, "ossend 0 0903%02x", col);
    auto t0 = Clock::now();
    robot.send(cmd);
    while (!(panels[1].TextGraphics->cursorRow == 3 && panels[1].TextGraphics->cursorCol == col) && msSince(t0) < 3000)
      loop.pass();
    if (msSince(t0) < 3000) display.push_back(msSince(t0));
    panels[1].LCD_SetPos(0, 0);
    runFor(50);
  }
  for (int i = 0; i < 20; i++) {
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
