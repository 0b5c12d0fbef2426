// A worker sleeps in its link wait until the robot sends or the panel has a
// key: a key stored on the GUI thread wakes the wait at once, and a key stored
// just before the wait begins is not lost. Built for the ThreadSanitizer run.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Robot.h"
#include "link_pair.h"

namespace {

// Far longer than a wake-up takes even under the sanitizer: a wait that runs
// out means the key's wake-up was lost.
const int kLostMs = 10000;

Robot* quietRobot() {
  in_addr a;
  inet_pton(AF_INET, "127.0.0.61", &a);
  return new Robot(61, a, nullptr, false);  // no worker: the test waits itself
}

// One pass of the worker's wait: what it saw and the key it then read.
struct Pass {
  int seen;
  int key;
};

Pass waitOnce(Robot* robot, LinkPair& link) {
  int seen = link.server.waitForData(robot->wakeFd, kLostMs);
  if (seen > 0 && (seen & LINK_WOKEN)) robot->takeWake();
  return Pass{seen, robot->console->KEY_Read()};
}

}  // namespace

TEST(WorkerWake, KeyWakesTheWaitingWorker) {
  Robot* robot = quietRobot();
  LinkPair link;
  ASSERT_GE(link.robot, 0);
  const int kPresses = 2000;
  std::atomic<int> taken{0};
  std::atomic<bool> lost{false};
  std::thread worker([&] {
    while (taken.load() < kPresses) {
      Pass p = waitOnce(robot, link);
      if (p.seen == 0) {
        lost = true;
        return;
      }
      EXPECT_EQ(p.seen & LINK_DATA, 0) << "the robot sent nothing";
      if (p.key) taken.fetch_add(1);
    }
  });
  // Each press is stored once the last was taken: some land while the worker
  // sleeps in its wait, some while it reads the key or goes back to it.
  for (int i = 0; i < kPresses && !lost.load(); i++) {
    robot->console->GreenButton2->do_callback();
    while (taken.load() <= i && !lost.load()) std::this_thread::yield();
  }
  worker.join();
  EXPECT_FALSE(lost.load()) << "a key did not wake the worker";
  EXPECT_EQ(taken.load(), kPresses);
}

TEST(WorkerWake, KeyStoredBeforeTheWaitIsSeen) {
  Robot* robot = quietRobot();
  LinkPair link;
  ASSERT_GE(link.robot, 0);
  robot->console->storeKey(KeyBlue);
  auto start = std::chrono::steady_clock::now();
  Pass p = waitOnce(robot, link);
  EXPECT_EQ(p.seen, LINK_WOKEN);
  EXPECT_EQ(p.key, KeyBlue);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLostMs / 2));
  // Taken: the next wait sleeps its time.
  EXPECT_EQ(link.server.waitForData(robot->wakeFd, 20), 0);
}

TEST(WorkerWake, DataAndRemovalWakeTheWait) {
  Robot* robot = quietRobot();
  LinkPair link;
  ASSERT_GE(link.robot, 0);
  ASSERT_TRUE(writeAll(link.robot, message(OS, {0x01, 0x02})));
  EXPECT_EQ(link.server.waitForData(robot->wakeFd, kLostMs), LINK_DATA);
  EXPECT_GT(link.server.dataFromClient(), 0);

  std::thread gui([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    robot->retire();
  });
  Pass p = waitOnce(robot, link);
  gui.join();
  EXPECT_EQ(p.seen, LINK_WOKEN) << "the removal did not wake the worker";
  EXPECT_FALSE(robot->exists());
}
