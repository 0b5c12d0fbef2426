// Threads and time with the shape the monitor was written against: detached
// worker threads, millisecond sleeps and a millisecond tick count that runs on
// the monotonic clock (never the time of day, which may jump).
#ifndef VX_THREADS_H
#define VX_THREADS_H

#include <stdint.h>

// Starts fn(arg) on a new detached thread; stackSize 0 takes the default.
// Returns a nonzero handle, or (uintptr_t)-1 when no thread could be started.
uintptr_t _beginthread(void (*fn)(void*), unsigned stackSize, void* arg);

void Sleep(unsigned long ms);

// Milliseconds since an arbitrary start, wrapping at 2^32.
unsigned long GetTickCount();

// Microseconds on the same clock, for time limits finer than a millisecond.
uint64_t vx_monotonic_micros();

#endif
