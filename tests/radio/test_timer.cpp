// Timer table and thread: handles, table limits, slot moves, stopping between
// ticks, tick rate and the tick counter's arithmetic.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "lcd_subst.h"
#include "os_timer.h"

namespace {

using Clock = std::chrono::steady_clock;

// One counter per slot of the timer table, each bumped only by its own handler; atomic because the
// timer thread increments while the test thread reads and resets.
std::atomic<int> calls[16];
// Each instantiation is a separate argument-less function, so the test can tell which attached
// timer ran by which counter rises.
template <int N>
void count_fn() {
  calls[N]++;
}

// Sixteen handlers, as many as the table holds: FullTableRefusesThenTakesTheNextHandle fills all
// sixteen and finds the seventeenth attach refused.
TimerFnc kCounters[16] = {count_fn<0>,  count_fn<1>,  count_fn<2>,  count_fn<3>,
                          count_fn<4>,  count_fn<5>,  count_fn<6>,  count_fn<7>,
                          count_fn<8>,  count_fn<9>,  count_fn<10>, count_fn<11>,
                          count_fn<12>, count_fn<13>, count_fn<14>, count_fn<15>};

// The counters are global, so each test zeroes them before it attaches anything.
void reset_calls() {
  for (auto& c : calls) c = 0;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Handles count up from 43 across thread restarts; this test must run first
// in the process, before any other handle is given out.
TEST(Timer, HandlesCountUpAcrossRestarts) {
  reset_calls();
  // The first handle given out in the process is 43, and each attach adds one.
  TimerHandle a = OS_AttachTimer(1, kCounters[0]);
  TimerHandle b = OS_AttachTimer(1, kCounters[1]);
  EXPECT_EQ(a, 43);
  EXPECT_EQ(b, 44);
  // At about 100 ticks a second, scale 1 gives roughly 20 calls in 200 ms; the check only needs
  // one.
  sleep_ms(200);
  EXPECT_GT(calls[0].load(), 0);
  EXPECT_EQ(OS_DetachTimer(a), 1);
  EXPECT_EQ(OS_DetachTimer(b), 1);
  // The handle left the table with the first detach, so a second detach finds nothing and returns
  // 0.
  EXPECT_EQ(OS_DetachTimer(b), 0);
  // After the last detach no handler may run, so this count must stay fixed over the next 50 ms.
  int after_stop = calls[1].load();
  sleep_ms(50);
  EXPECT_EQ(calls[1].load(), after_stop) << "no tick after the last detach";
  // Handle numbering carries on at 45 after the thread stopped; it does not start over.
  TimerHandle c = OS_AttachTimer(1, kCounters[2]);
  EXPECT_EQ(c, 45);
  sleep_ms(100);
  EXPECT_GT(calls[2].load(), 0) << "a new thread runs after a restart";
  EXPECT_EQ(OS_DetachTimer(c), 1);
  // A handle that was never given out is refused with 0, like a detached one.
  EXPECT_EQ(OS_DetachTimer(12345), 0);
}

TEST(Timer, FullTableRefusesThenTakesTheNextHandle) {
  reset_calls();
  TimerHandle h[16];
  // The table takes sixteen timers, and their handles are consecutive.
  for (int i = 0; i < 16; i++) {
    h[i] = OS_AttachTimer(1, kCounters[i]);
    ASSERT_NE(h[i], 0);
    if (i) {
      EXPECT_EQ(h[i], h[i - 1] + 1);
    }
  }
  // The seventeenth attach is refused with 0, which is therefore never a valid handle.
  EXPECT_EQ(OS_AttachTimer(1, kCounters[0]), 0);
  EXPECT_EQ(OS_DetachTimer(h[5]), 1);
  TimerHandle again = OS_AttachTimer(1, kCounters[5]);
  // The slot freed by h[5] is taken again, but the handle continues from the highest one given out
  // (h[15] + 1), not h[5].
  EXPECT_EQ(again, h[15] + 1);
  // Every timer is detached so that the next test starts with an empty table.
  for (int i = 0; i < 16; i++) OS_DetachTimer(i == 5 ? again : h[i]);
}

TEST(Timer, DetachingSlotZeroKeepsTheOthersRunning) {
  reset_calls();
  TimerHandle a = OS_AttachTimer(1, kCounters[0]);
  TimerHandle b = OS_AttachTimer(1, kCounters[1]);
  TimerHandle c = OS_AttachTimer(3, kCounters[2]);
  sleep_ms(100);
  // a was attached first; detaching it must not stop or skip the timers attached after it.
  EXPECT_EQ(OS_DetachTimer(a), 1);
  int b0 = calls[1], c0 = calls[2], a0 = calls[0];
  sleep_ms(300);
  EXPECT_EQ(calls[0].load(), a0);
  // Over 300 ms scale 1 should add about 30 calls; requiring only 6 leaves room for a busy
  // machine.
  EXPECT_GT(calls[1].load(), b0 + 5);
  // Scale 3 should add about 10 in the same time.
  EXPECT_GT(calls[2].load(), c0 + 1);
  // Scale 3 runs about a third as often as scale 1.
  EXPECT_LT(calls[2].load() * 2, calls[1].load());
  OS_DetachTimer(b);
  OS_DetachTimer(c);
}

// Written by the handler on the timer thread and read by the test thread, hence atomic.
std::atomic<bool> slow_inside{false};
std::atomic<bool> slow_finished{false};
void slow_handler() {
  slow_inside = true;
  sleep_ms(150);
  slow_finished = true;
  slow_inside = false;
}

TEST(Timer, DetachWaitsForARunningHandler) {
  slow_inside = false;
  slow_finished = false;
  TimerHandle h = OS_AttachTimer(1, slow_handler);
  auto limit = Clock::now() + std::chrono::seconds(5);
  while (!slow_inside && Clock::now() < limit) std::this_thread::yield();
  // The detach must start while a call is under way, or the test would prove nothing.
  ASSERT_TRUE(slow_inside.load());
  // OS_DetachTimer returns only after the running handler finishes, so slow_finished is already
  // set when it returns.
  EXPECT_EQ(OS_DetachTimer(h), 1);
  EXPECT_TRUE(slow_finished.load()) << "the tick under way ran to its end";
  EXPECT_FALSE(slow_inside.load());
}

TEST(Timer, AboutOneHundredTicksPerSecond) {
  reset_calls();
  TimerHandle h = OS_AttachTimer(1, kCounters[7]);
  sleep_ms(1000);
  OS_DetachTimer(h);
  // 10 ms of sleep plus the handlers' time: never more than 100 a second;
  // the floor is generous for a loaded machine.
  EXPECT_LE(calls[7].load(), 102);
  EXPECT_GE(calls[7].load(), 30);
}

// The expected counts are 100 per whole second plus the millisecond difference divided by 10,
// truncated toward zero: 12.995 to 13.006 gives 100 + (6 - 995) / 10 = 100 - 98 = 2, and 12.005 to
// 13.000 gives 100 + (-5) / 10 = 100.
TEST(Timer, TickArithmeticFollowsTheController) {
  struct Case {
    long fsec;
    int fms;
    long sec;
    int ms;
    int ticks;
  } cases[] = {
      {12, 5, 12, 5, 0},   {12, 5, 12, 999, 99}, {12, 5, 13, 0, 100}, {12, 995, 12, 999, 0},
      {12, 995, 13, 0, 1}, {12, 995, 13, 6, 2},  {0, 0, 10, 0, 1000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(os_ticks_between(c.fsec, c.fms, c.sec, c.ms), c.ticks)
        << c.fsec << "." << c.fms << " -> " << c.sec << "." << c.ms;
}

TEST(Timer, CountAndWaits) {
  int t0 = OS_GetCount();
  EXPECT_GE(t0, 0);
  auto s = Clock::now();
  EXPECT_EQ(OS_Wait(0), 0);
  EXPECT_LT(Clock::now() - s, std::chrono::milliseconds(5));
  s = Clock::now();
  EXPECT_EQ(OS_Wait(100), 0);
  // OS_Wait(100) lasts at least a second, so its argument counts 10 ms ticks, and the tick count
  // advances by at least 99 over it.
  EXPECT_GE(Clock::now() - s, std::chrono::milliseconds(1000));
  int t1 = OS_GetCount();
  EXPECT_GE(t1 - t0, 99);
  EXPECT_EQ(OS_Sleep(1), 0);
  EXPECT_EQ(OS_MachineID(), 0);
}

TEST(Timer, CountFromTwoThreadsNeverDecreases) {
  auto run = [] {
    int last = OS_GetCount();
    for (int i = 0; i < 2000; i++) {
      int now = OS_GetCount();
      // ASSERT_GE in the lambda returns only from the lambda, which ends that thread's loop on the
      // first decrease.
      ASSERT_GE(now, last);
      last = now;
    }
  };
  std::thread a(run), b(run);
  a.join();
  b.join();
}

}  // namespace

namespace {

TEST(TextOutput, GoesToStandardOutputAsWritten) {
  testing::internal::CaptureStdout();
  // LCD_Printf formats like printf, and nothing is added to its text.
  EXPECT_EQ(LCD_Printf("R%c%d %d\n", 'T', 3, 120), 0);
  // LCD_PutString adds no newline, so the next string continues the same line.
  EXPECT_EQ(LCD_PutString("no newline"), 0);
  EXPECT_EQ(LCD_PutString(" continues\n"), 0);
  EXPECT_EQ(LCD_PutChar(0x141), 0);  // the low byte only
  // AU_Tone writes only the bell character, which ends the expected output.
  EXPECT_EQ(AU_Tone(200, 100), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "RT3 120\nno newline continues\nA\a");
}

TEST(TextOutput, SignalWithoutTimerThreadIsRefused) {
  testing::internal::CaptureStdout();
  // Every timer from the earlier tests has been detached, so no timer thread is running and the
  // signal gets only the refusal message.
  signal_timer(14);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Got Signal but timer was busy\n");
}

}  // namespace
