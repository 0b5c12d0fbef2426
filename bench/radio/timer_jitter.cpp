// Tick jitter of the timer thread: the period between two runs of a scale-1
// handler over 10 s, as min / median / max (nominal 10 ms of sleep plus the
// handlers' own time).
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "os_timer.h"

using Clock = std::chrono::steady_clock;

static std::vector<double> periods;
static Clock::time_point last;
static bool started = false;

static void tick() {
  auto now = Clock::now();
  if (started) periods.push_back(std::chrono::duration<double, std::milli>(now - last).count());
  last = now;
  started = true;
}

int main(int argc, char** argv) {
  int seconds = argc > 1 ? atoi(argv[1]) : 10;
  periods.reserve(seconds * 120);
  TimerHandle h = OS_AttachTimer(1, tick);
  OS_Wait(seconds * 100);
  OS_DetachTimer(h);  // joins the thread: periods is ours again
  std::sort(periods.begin(), periods.end());
  if (periods.empty()) {
    printf("timer: no ticks\n");
    return 1;
  }
  printf("timer ticks over %d s: %zu (%.1f per second)\n", seconds, periods.size() + 1,
         (periods.size() + 1) / (double)seconds);
  printf("tick period ms: min %.3f  median %.3f  max %.3f\n", periods.front(),
         periods[periods.size() / 2], periods.back());
  return 0;
}
