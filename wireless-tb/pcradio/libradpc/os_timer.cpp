// Timer thread, ticks and the beeper for the radio library on Linux.
//
// One lock (table_lock) guards the handler table: OS_IRQ holds it for a whole
// pass and attach/detach hold it for their change, so a tick never sees an
// entry half moved. A second lock (life_lock) serialises the thread's start
// and stop; the detaching call joins the thread holding only that one, so the
// thread can finish the tick it is in.
#include "os_timer.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <mutex>

namespace {

// Nominal tick: every time limit of the radio protocol counts these.
constexpr long kTickNs = 10L * 1000 * 1000;
constexpr long long kSecondNs = 1000LL * 1000 * 1000;

struct irq_entry {
  TimerHandle handle;
  int scale;
  int count;
  TimerFnc function;
};

std::mutex table_lock;
irq_entry irqlist[MAXTIMERS];
int nr_irqs = 0;
int starthandle = 42;  // the first handle given out is 43

std::mutex life_lock;
pthread_t hTimerThread;
bool thread_running = false;  // guarded by life_lock
std::atomic<bool> stop_request{false};
std::atomic<bool> irq_busy{false};  // a dispatch pass is under way

void* TimerThread(void*) {
  for (;;) {
    os_sleep_ns(kTickNs);
    // The stop request is honoured only here, between two ticks, so a handler
    // is never cut off while it holds a queue lock or writes its output.
    if (stop_request.load()) break;
    OS_IRQ();
  }
  return nullptr;
}

void monotonic_now(long* sec, int* misec) {
  long long ns = os_now_ns();
  *sec = (long)(ns / kSecondNs);
  *misec = (int)(ns % kSecondNs / 1000000);
}

}  // namespace

void OS_IRQ(void) {
  std::lock_guard<std::mutex> g(table_lock);
  irq_busy.store(true);
  for (int i = 0; i < nr_irqs; i++) {
    irq_entry& e = irqlist[i];
    e.count++;
    if (e.count >= e.scale) {  // a scale of 0 or less acts as 1
      e.count = 0;
      e.function();
    }
  }
  irq_busy.store(false);
}

TimerHandle OS_AttachTimer(int scale, TimerFnc function) {
  std::lock_guard<std::mutex> life(life_lock);
  if (!thread_running) {
    stop_request.store(false);
    int rc = pthread_create(&hTimerThread, nullptr, TimerThread, nullptr);
    if (rc != 0) {
      fputs("Error: OS_AttachTimer: Unable to create timer thread.\n", stderr);
      exit(1);
    }
    thread_running = true;
  }
  std::lock_guard<std::mutex> g(table_lock);
  if (nr_irqs > MAXTIMERS - 1) return 0;
  starthandle++;
  irqlist[nr_irqs] = irq_entry{starthandle, scale, 0, function};
  nr_irqs++;
  return starthandle;
}

int OS_DetachTimer(int handle) {
  std::lock_guard<std::mutex> life(life_lock);
  int found = 0;
  bool last = false;
  {
    std::lock_guard<std::mutex> g(table_lock);
    for (int i = 0; i < nr_irqs; i++) {
      if (irqlist[i].handle == handle) {
        if (i != nr_irqs - 1) irqlist[i] = irqlist[nr_irqs - 1];
        nr_irqs--;
        found = 1;
        break;
      }
    }
    last = (nr_irqs == 0);
  }
  // Join without the table lock: the thread may be waiting for it to finish
  // the tick it has begun.
  if (last && thread_running) {
    stop_request.store(true);
    pthread_join(hTimerThread, nullptr);
    thread_running = false;
  }
  return found;
}

long long os_now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * kSecondNs + ts.tv_nsec;
}

void os_sleep_ns(long long ns) {
  if (ns <= 0) return;
  struct timespec ts;
  ts.tv_sec = (time_t)(ns / kSecondNs);
  ts.tv_nsec = (long)(ns % kSecondNs);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int os_ticks_between(long fsec, int fmisec, long sec, int misec) {
  // Hundredths from seconds and milliseconds taken apart; the millisecond
  // difference (-999..999) divides toward zero, as on the controller.
  return (int)((sec - fsec) * 100 + (misec - fmisec) / 10);
}

int OS_GetCount(void) {
  // The origin is taken once, by whichever thread asks first; the monotonic
  // clock keeps the count from jumping with the time of day.
  static std::once_flag first;
  static long fsec;
  static int fmisec;
  std::call_once(first, [] { monotonic_now(&fsec, &fmisec); });
  long sec;
  int misec;
  monotonic_now(&sec, &misec);
  return os_ticks_between(fsec, fmisec, sec, misec);
}

int OS_Wait(int period) {
  if (period > 0) os_sleep_ns((long long)period * kTickNs);
  return 0;
}

int OS_Sleep(int period) {
  OS_Wait(period);
  return 0;
}

int AU_Tone(int pitch, int duration) {
  putchar(0x07);
  fflush(stdout);
  return 0;
}

unsigned char OS_MachineID(void) { return 0; }

void notify_lis(int type, int to, int from, int next, int len, BYTE* message) {}

void signal_timer(int signal) {
  // Runs one dispatch when the thread is set up and no pass is under way.
  bool running;
  {
    std::lock_guard<std::mutex> life(life_lock);
    running = thread_running;
  }
  if (running && !irq_busy.load() && table_lock.try_lock()) {
    table_lock.unlock();
    OS_IRQ();
    return;
  }
  printf("Got Signal but timer was busy\n");
}
