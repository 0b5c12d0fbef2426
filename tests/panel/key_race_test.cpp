// One thread presses keys while another takes them: every press is taken at
// most once, and none is lost when the taker keeps up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kibconsole.h"
#include "panels.h"

namespace {

// A press is taken within microseconds; seconds leave room for a loaded
// machine under the thread sanitizer, and a lost press fails quickly rather
// than hanging until the test's time-out.
const auto kTakeLimit = std::chrono::seconds(5);

// Yields until cond() holds or limit passes; true when cond() held.
template <class Cond>
bool waitUntil(Cond cond, std::chrono::steady_clock::duration limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(KeyByte, NoPressLostOrTakenTwice) {
  KibConsole* k = keep(new KibConsole(1));
  const int kPresses = 20000;
  std::atomic<int> acked{0};
  std::atomic<bool> done{false};
  int taken = 0;
  std::thread taker([&] {
    auto drained = [&] { return done.load() && k->keypress.load() == 0; };
    while (!drained()) {
      int code = k->KEY_Read();
      if (code) {
        EXPECT_EQ(code, KeyYellow);
        taken++;
        acked.fetch_add(1);
      }
    }
  });
  for (int i = 0; i < kPresses; i++) {
    k->YellowButton3->do_callback();
    // Wait until this press was taken, so a lost press shows as a stall.
    if (!waitUntil([&] { return acked.load() > i; }, kTakeLimit)) {
      ADD_FAILURE() << "press " << i + 1 << " of " << kPresses << " was not taken within "
                    << std::chrono::seconds(kTakeLimit).count() << " s: the key was lost";
      break;
    }
  }
  done.store(true);
  taker.join();
  EXPECT_EQ(taken, kPresses);
  EXPECT_EQ(k->KEY_Read(), 0);
}
