// Frames per second of Vigilon's 3-D field view, drawn by the toolkit on the
// X display (under Xvfb: Mesa's software renderer), with no robots and with 16.
//   fieldview_bench [--quick]
#include <arpa/inet.h>
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <FL/Fl.H>

#include "EnvironmentView.h"
#include "Robot.h"

namespace {

// The view reads Data/soccer.bmp from the working directory: the copy next to
// the programs.
bool enterProgramDirectory() {
  std::string dir;
  if (const char* build = getenv("VX_BUILD_DIR")) {
    dir = std::string(build) + "/bin";
  } else {
    char self[PATH_MAX] = {0};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return false;
    dir = std::string(dirname(self)) + "/../bin";
  }
  return chdir(dir.c_str()) == 0;
}

double framesPerSecond(EnvironmentView* view, double seconds) {
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < 10; i++) {  // warm up: texture loaded, buffers made
    view->redraw();
    Fl::flush();
  }
  int frames = 0;
  auto start = Clock::now();
  double elapsed = 0;
  while (elapsed < seconds) {
    view->redraw();
    Fl::flush();
    Fl::check();
    frames++;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  return frames / elapsed;
}

// A robot record prints a trace line as it is made; the figures stay on
// their own without them.
void addRobotsQuietly(int count) {
  fflush(stdout);
  int saved = dup(1);
  int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) dup2(devnull, 1);
  for (int i = 0; i < count; i++) {  // spread over the field, each turned its own way
    in_addr a;
    inet_aton(("127.0.0." + std::to_string(40 + i)).c_str(), &a);
    Robot* r = new Robot(40 + i, a, nullptr, false);
    r->setPos(-6 + 0.8f * i, (i % 4) * 0.5f, 0.4f * i);
    myTolus.push_back(r);
  }
  fflush(stdout);
  if (saved >= 0) dup2(saved, 1);
  if (saved >= 0) close(saved);
  if (devnull >= 0) close(devnull);
}

void report(const char* what, double fps, const char* yardstick) {
  printf("field view 595 x 350, %s: %.0f frames/s  (goal at least 25 frames/s; yardstick %s)\n",
         what, fps, yardstick);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
  if (argc > 1 && !quick) {
    fprintf(stderr, "usage: fieldview_bench [--quick]\n");
    return 2;
  }
  const double seconds = quick ? 0.5 : 2.0;
  if (!enterProgramDirectory()) {
    fprintf(stderr, "fieldview_bench: cannot find the programs' directory (set VX_BUILD_DIR)\n");
    return 1;
  }
  EnvironmentView* view = new EnvironmentView(0, 0, 595, 350);
  view->end();
  view->show();
  for (int i = 0; i < 50 && !view->visible(); i++) Fl::wait(0.02);
  if (!view->visible()) {
    fprintf(stderr, "fieldview_bench: the view did not open (is DISPLAY set?)\n");
    return 1;
  }
  double empty = framesPerSecond(view, seconds);
  report("no robots", empty, "a 60 Hz screen, 60 frames/s");
  addRobotsQuietly(16);
  double full = framesPerSecond(view, seconds);
  char yardstick[64];
  snprintf(yardstick, sizeof yardstick, "the empty field, %.0f frames/s", empty);
  report("16 robots", full, yardstick);
  return 0;
}
