// A robot's worker under load from both sides at once: the robot streams
// display commands while the GUI thread presses keys and reads the panel and
// the pose under the toolkit lock. Built for the ThreadSanitizer run.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>

#include <FL/Fl.H>

#include <atomic>
#include <thread>

#include "Robot.h"
#include "RobotListener.h"
#include "WindowHooks.h"
#include "link_pair.h"
#include "private_net.h"

namespace {

TEST(Worker, KeysAndMessagesAtOnce) {
  REQUIRE_PRIVATE_NET();
  char dir[] = "/tmp/vigilon-worker-XXXXXX";  // the pose reports' messagelog.txt
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  setenv("VIGILON_SERVER_ADDRESS", "127.0.0.1", 1);
  in_addr a;
  inet_pton(AF_INET, "127.0.0.51", &a);
  installWindowHooks();  // as the main window does: the worker locks and logs
  Robot* robot = new Robot(51, a, nullptr);
  Fl::unlock();  // this thread plays the GUI thread: it takes the lock only to act

  int fd = connectFrom("127.0.0.51");
  ASSERT_GE(fd, 0);

  // The robot side: reads key messages while another thread writes.
  std::atomic<int> keys{0};
  std::atomic<int> lastKey{0};
  std::thread reader([&] {
    unsigned char m[8];
    size_t got = 0;
    for (;;) {
      ssize_t n = recv(fd, m + got, 8 - got, 0);
      if (n <= 0) break;
      got += (size_t)n;
      if (got < 8) continue;
      got = 0;
      EXPECT_EQ(Bytes(m, m + 7), hex("C6 01 07 00 00 02 0A"));
      lastKey = m[7];
      keys++;
    }
  });
  const int kMessages = 400;
  std::thread writer([&] {
    for (int i = 0; i < kMessages; i++) {
      Bytes p = {CODESetPixel, (unsigned char)(i % 64), (unsigned char)(i % 128), (unsigned char)i};
      writeAll(fd, message(1, p));
      if (i % 50 == 0)
        writeAll(fd, message(1, hex("0C 00 00 00 00 3F 80 00 00 40 00 00 00 00 00 00 00")));
    }
    writeAll(fd, message(1, hex("03 3F 7F 99")));  // done
  });

  const int codes[4] = {KeyRed, KeyGreen, KeyYellow, KeyBlue};
  int pressed = 0;
  for (int i = 0; i < 200; i++) {
    Fl::lock();
    Fl_Button* b[4] = {robot->console->RedButton1, robot->console->GreenButton2,
                       robot->console->YellowButton3, robot->console->BlueButton4};
    b[i % 4]->do_callback();
    pressed = codes[i % 4];
    PositionType pos;
    robot->getPos(&pos);
    (void)robot->console->TextGraphics->lcdPixels[0][0][0];
    Fl::unlock();
    usleep(500);
  }
  writer.join();

  auto done = [&] {
    Fl::lock();
    bool d = robot->console->TextGraphics->lcdPixels[63][127][0] == 0x99;
    Fl::unlock();
    return d;
  };
  for (int i = 0; i < 1000 && (!done() || lastKey != pressed); i++) usleep(10000);
  EXPECT_TRUE(done());
  EXPECT_EQ(lastKey.load(), pressed);
  EXPECT_GE(keys.load(), 1);
  EXPECT_LE(keys.load(), 200);

  // Removal ends the worker, which closes the link.
  Fl::lock();
  robot->retire();
  Fl::unlock();
  reader.join();
  close(fd);
  unlink("messagelog.txt");
  rmdir(dir);
}

}  // namespace
