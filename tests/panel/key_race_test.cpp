// One thread presses keys while another takes them: every press is taken at
// most once, and none is lost when the taker keeps up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kibconsole.h"
#include "panels.h"

TEST(KeyByte, NoPressLostOrTakenTwice) {
  KibConsole* k = keep(new KibConsole(1));
  const int kPresses = 20000;
  std::atomic<int> acked{0};
  std::atomic<bool> done{false};
  int taken = 0;
  std::thread taker([&] {
    while (!done.load() || k->keypress.load() != 0) {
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
    // Wait until this press was taken, so a lost press would show as a stall.
    while (acked.load() <= i) std::this_thread::yield();
  }
  done.store(true);
  taker.join();
  EXPECT_EQ(taken, kPresses);
  EXPECT_EQ(k->KEY_Read(), 0);
}
