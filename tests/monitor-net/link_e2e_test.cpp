// Every robot at once, under a real display: three robot stand-ins connected
// from their own addresses each draw on their own panel; a click on a panel's
// key reaches that robot only; an unknown address is refused; a removed
// robot's link is closed; a robot that reconnects is served again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>

#include <FL/Fl.H>

#include <memory>
#include <string>

#include "Log.h"
#include "MainGui.h"
#include "NetworkServer.h"
#include "Robot.h"
#include "RobotListener.h"
#include "RobotMap.h"
#include "private_net.h"
#include "standin.h"
#include "xwin.h"

namespace {

const char* kServer = "127.0.0.1";

in_addr addr(const char* a) {
  in_addr x;
  inet_pton(AF_INET, a, &x);
  return x;
}

class Robots : public ::testing::Test {
 protected:
  static MainGUI* gui;

  static void SetUpTestSuite() {
    if (!enterPrivateNetwork()) return;
    setenv("VIGILON_SERVER_ADDRESS", kServer, 1);
    kib_set_redraw_scope(RedrawOwnWindow);
    gui = new MainGUI;
    logDisplay.setOutput(gui->log_display);
    xwin::showAndWait(gui->win);
    // Listening before any test counts the workers' start-ups.
    RobotListener::process().start();
  }

  void SetUp() override {
    if (!gui) GTEST_SKIP() << "needs root for a network namespace of its own";
  }

  Robot* add(const char* a) {
    Robot* r = new Robot(addr(a).s_addr >> 24, addr(a), gui);
    myTolus.push_back(r);
    return r;
  }

  void remove(Robot* r) {
    r->retire();
    for (size_t i = 0; i < myTolus.size(); i++)
      if (myTolus[i] == r) myTolus.erase(myTolus.begin() + (long)i);
    layoutMap(gui);
  }

  std::string row(Robot* r, int n) {
    Fl::lock();
    std::string s(r->console->TextGraphics->textLines[n], 16);
    Fl::unlock();
    return s;
  }
  int pixel(Robot* r, int row, int col) {
    Fl::lock();
    int v = r->console->TextGraphics->lcdPixels[row][col][0];
    Fl::unlock();
    return v;
  }

  // Pumps events until cond holds or ms pass.
  bool until(const std::function<bool()>& cond, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (cond()) return true;
      xwin::pump(20);
    }
    return cond();
  }

  void clickKey(Robot* r, Fl_Button* key) {
    Fl_Double_Window* w = r->console->LCD;
    if (!w->shown()) xwin::showAndWait(w);
    xwin::click(w, key->x() + key->w() / 2, key->y() + key->h() / 2);
  }
};
MainGUI* Robots::gui = nullptr;

std::string robotScript(int id, const std::string& keys) {
  std::string s = "connect\n";
  s += "msg 1 00\n";  // clear
  char grey[48];
  snprintf(grey, sizeof(grey), "msg 1 02 00 00 7F 3F %02X\n", id * 10);
  s += grey;
  s += "text 0 0 robot " + std::to_string(id) + "\n";
  s += keys;
  return s;
}

TEST_F(Robots, ThreeAtOnceEachOnItsOwnPanel) {
  Robot* r[3] = {add("127.0.0.11"), add("127.0.0.12"), add("127.0.0.13")};
  StandIn s[3];
  ASSERT_TRUE(s[0].start(kServer, "127.0.0.11", robotScript(11, "expect-no-key 1500\n")));
  ASSERT_TRUE(s[1].start(kServer, "127.0.0.12",
                         robotScript(12, "print drawn\nexpect-key 01 15000\nexpect-no-key 500\n")));
  // Robot 13 sends a picture in random pieces with pauses between them.
  ASSERT_TRUE(s[2].start(kServer, "127.0.0.13",
                         robotScript(13,
                                     "pieces -1 1\npicture 2 4\npieces 0\n"
                                     "msg 1 03 3F 7F 83\nexpect-no-key 1500\n")));

  for (int i = 0; i < 3; i++) {
    std::string want = "robot " + std::to_string(11 + i);
    EXPECT_TRUE(until([&] { return row(r[i], 0).substr(0, want.size()) == want; })) << i;
    int mark = i == 2 ? 0x83 : (11 + i) * 10;  // 13 marks its end apart from its fill
    EXPECT_TRUE(until([&] { return pixel(r[i], 63, 127) == mark; })) << i;
  }
  EXPECT_EQ(pixel(r[2], 1, 3), (83 * 7 + 4 * 31) & 0xFF);  // the picture, whole
  // Slots show the robots of the list.
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(gui->robo[i]->visible());
    EXPECT_STREQ(gui->robo_ip[i]->value(), ("127.0.0." + std::to_string(11 + i)).c_str());
  }
  EXPECT_FALSE(gui->robo[3]->visible());

  // The slot's button opens its robot's panel; a click on the red key there
  // reaches robot 12 only, as the key message.
  xwin::click(gui->win, gui->robo[1]->x() + gui->robo[1]->w() / 2,
              gui->robo[1]->y() + gui->robo[1]->h() / 2);
  EXPECT_TRUE(until([&] { return r[1]->console->LCD->shown() != 0; }, 3000));
  xwin::pump(300);
  xwin::Shot(r[1]->console->LCD).saveIfAsked("vigilon-link-panel");
  clickKey(r[1], r[1]->console->RedButton1);

  for (int i = 0; i < 3; i++)
    EXPECT_EQ(s[i].wait(20000, [] { xwin::pump(20); }), 0) << s[i].output();
  EXPECT_NE(s[1].output().find("key 01"), std::string::npos);
  EXPECT_EQ(s[0].output().find("key "), std::string::npos);
  EXPECT_EQ(s[2].output().find("key "), std::string::npos);
  for (Robot* x : r) remove(x);
  EXPECT_EQ(Robot::roboCounter, 0);
}

TEST_F(Robots, UnknownAddressIsRefused) {
  Robot* known = add("127.0.0.21");
  StandIn stranger;
  ASSERT_TRUE(stranger.start(kServer, "127.0.0.99",
                             "connect\nmsg 1 02 00 00 7F 3F 77\nexpect-closed 5000\n"));
  EXPECT_EQ(stranger.wait(10000, [] { xwin::pump(20); }), 0) << stranger.output();
  xwin::pump(200);
  EXPECT_NE(pixel(known, 0, 0), 0x77);
  remove(known);
}

// Each running worker holds one start-up of the socket layer until it ends.
TEST_F(Robots, RobotRemovedWhileWaitingForItsLinkEndsItsWorker) {
  int before = WSAStartupCount();
  Robot* r = add("127.0.0.35");
  ASSERT_TRUE(until([&] { return WSAStartupCount() == before + 1; }, 5000));
  xwin::pump(200);  // the worker now waits for its robot to connect
  remove(r);
  EXPECT_TRUE(until([&] { return WSAStartupCount() == before; }, 5000));
}

TEST_F(Robots, RemovedRobotsLinkClosesAndItsWorkerEnds) {
  int before = WSAStartupCount();
  Robot* r = add("127.0.0.31");
  StandIn s;
  ASSERT_TRUE(s.start(kServer, "127.0.0.31",
                      "connect\ntext 0 0 here\nexpect-closed 15000\nconnect 2000\n"
                      "expect-closed 5000\n"));
  ASSERT_TRUE(until([&] { return row(r, 0).substr(0, 4) == "here"; }));
  remove(r);
  EXPECT_FALSE(gui->robo[0]->visible());
  // Its link is closed, and a new connection from its address is refused.
  EXPECT_EQ(s.wait(20000, [] { xwin::pump(20); }), 0) << s.output();
  EXPECT_TRUE(until([&] { return WSAStartupCount() == before; }, 5000));
}

TEST_F(Robots, ReconnectingRobotIsServedAgain) {
  Robot* r = add("127.0.0.41");
  StandIn s;
  ASSERT_TRUE(s.start(kServer, "127.0.0.41",
                      "connect\ntext 0 0 first\nsleep 300\nreset\nsleep 300\n"
                      "connect\ntext 1 0 again\nexpect-key 04 15000\n"
                      // a new link while the old one still looks alive
                      "connect\ntext 2 0 third\nexpect-key 40 15000\n"));
  ASSERT_TRUE(until([&] { return row(r, 1).substr(0, 5) == "again"; }));
  clickKey(r, r->console->GreenButton2);
  ASSERT_TRUE(until([&] { return row(r, 2).substr(0, 5) == "third"; }));
  clickKey(r, r->console->BlueButton4);
  EXPECT_EQ(s.wait(20000, [] { xwin::pump(20); }), 0) << s.output();
  EXPECT_EQ(row(r, 0).substr(0, 5), "first");
  remove(r);
}

}  // namespace
