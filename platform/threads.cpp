// Threads and time: detached pthreads and the monotonic clock.
#include "threads.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

namespace {
struct Start {
  void (*fn)(void*);
  void* arg;
};

void* trampoline(void* p) {
  // The start block is copied and freed before fn runs, so it is released even when fn never
  // returns.
  Start s = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  s.fn(s.arg);
  return nullptr;
}
}  // namespace

uintptr_t _beginthread(void (*fn)(void*), unsigned stackSize, void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return (uintptr_t)-1;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0) pthread_attr_setstacksize(&attr, stackSize);
  Start* s = new Start{fn, arg};
  pthread_t t;
  int rc = pthread_create(&t, &attr, trampoline, s);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread means trampoline never runs, so the block is freed here.
    delete s;
    return (uintptr_t)-1;
  }
  return (uintptr_t)t;
}

void Sleep(unsigned long ms) {
  timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  // nanosleep writes the unslept rest back into ts, so a signal resumes the sleep rather than
  // restarting it; 1500 ms becomes {1 s, 500000000 ns}.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint64_t vx_monotonic_micros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

// The cast to 32 bits makes the count wrap at 2^32 even where unsigned long has 64 bits.
unsigned long GetTickCount() { return (unsigned long)(uint32_t)(vx_monotonic_micros() / 1000u); }
