// Tick jitter of the timer thread: the period between two runs of a scale-1
// handler over 10 s, as min / median / max (nominal 10 ms of sleep plus the
// handlers' own time).
//   radio_timer_jitter [--quick | SECONDS]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
  int seconds = 10;
  if (argc > 1) seconds = strcmp(argv[1], "--quick") == 0 ? 1 : atoi(argv[1]);
  if (seconds <= 0) {
    fprintf(stderr, "usage: radio_timer_jitter [--quick | SECONDS]\n");
    return 2;
  }
  periods.reserve(seconds * 120);
  TimerHandle h = OS_AttachTimer(1, tick);
  OS_Wait(seconds * 100);
  OS_DetachTimer(h);  // joins the thread: periods is ours again
  std::sort(periods.begin(), periods.end());
  if (periods.empty()) {
    printf("timer: no ticks\n");
    return 1;
  }
  // The protocol's time limits count ticks: a late tick stretches them all.
  printf(
      "timer ticks: %.1f per second  (goal 90 to 100; yardstick the nominal 100 of a 10 ms tick; "
      "%zu over %d s)\n",
      (periods.size() + 1) / (double)seconds, periods.size() + 1, seconds);
  printf("tick period, median: %.3f ms  (goal 10 to 11 ms; yardstick the nominal 10 ms)\n",
         periods[periods.size() / 2]);
  printf("tick period, min: %.3f ms  (goal at least 9 ms; yardstick the nominal 10 ms)\n",
         periods.front());
  printf(
      "tick period, max: %.3f ms  (goal under 20 ms, no tick missed; yardstick two ticks, 20 ms)\n",
      periods.back());
  return 0;
}
