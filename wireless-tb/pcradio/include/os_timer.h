// The controller's timer interrupt and tick counter, stood in for by a timer
// thread that runs up to 16 handlers every 10 ms tick.
#ifndef PCRADIO_OS_TIMER_H
#define PCRADIO_OS_TIMER_H

#include "vantix_types.h"

typedef int TimerHandle;
typedef void (*TimerFnc)(void);

enum { MAXTIMERS = 16 };

// Attaches function to run every scale ticks (scale <= 0 acts as 1); starts
// the timer thread on first use. Returns the handle, or 0 when the table is full.
TimerHandle OS_AttachTimer(int scale, TimerFnc function);
// Removes a handler; 1 when found, else 0. Detaching the last one stops the
// thread between two ticks and returns only after it has ended.
int OS_DetachTimer(int handle);
// One dispatch over the handler table (what the timer thread runs each tick).
void OS_IRQ(void);

int OS_GetCount(void);                 // ticks of 1/100 s since the first call
int OS_Wait(int period);               // sleeps period ticks; 0
int OS_Sleep(int period);              // the same
int AU_Tone(int pitch, int duration);  // the bell on standard output; 0
unsigned char OS_MachineID(void);      // always 0 on the PC

void notify_lis(int type, int to, int from, int next, int len, BYTE* message);
void signal_timer(int signal);

// The monotonic clock and the sleep that the radio library and its simulators
// share, in nanoseconds. The clock never follows the time of day; the sleep
// goes on after a signal until the whole time has passed.
long long os_now_ns(void);
void os_sleep_ns(long long ns);

// Tick count from a given origin, in the controller's arithmetic: seconds and
// milliseconds are subtracted separately, so the count may run up to one tick
// ahead of the elapsed time but never decreases. Exposed for tests.
int os_ticks_between(long fsec, int fmisec, long sec, int misec);

#endif
