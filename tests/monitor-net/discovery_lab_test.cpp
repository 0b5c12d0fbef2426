// Discovery in the network lab (run by lab_discovery.sh inside the PC's
// namespace, with 17 robot namespaces on the bridge): real echo replies from
// the robots' kernels, silent robots, a host pinging the PC, a robot that
// answers late among 16 with cold address caches, the limit of 16 robots and
// a discovery without the raw-socket capability, and the panel of a removed
// robot.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <sys/syscall.h>

#include <FL/Fl.H>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "Log.h"
#include "MainGui.h"
#include "Robot.h"
#include "capture.h"
#include "xwin.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string netlab(const std::string& args) {
  const char* src = getenv("VX_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/lab/netlab " + args;
}

std::string robotAddr(int i) { return "10.213.0." + std::to_string(10 + i); }

// Robots 1 to 17 answer broadcast echo requests exactly when listed.
void answering(std::set<int> robots) {
  for (int i = 1; i <= 17; i++) {
    std::string cmd = netlab((robots.count(i) ? "unmute " : "mute ") + std::to_string(i));
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  }
}

std::set<std::string> known() {
  std::set<std::string> s;
  char text[INET_ADDRSTRLEN];
  for (Robot* r : myTolus) {
    in_addr a = r->getIP();
    s.insert(inet_ntop(AF_INET, &a, text, sizeof(text)));
  }
  return s;
}

std::set<std::string> addresses(std::set<int> robots) {
  std::set<std::string> s;
  for (int i : robots) s.insert(robotAddr(i));
  return s;
}

std::string robotNs(int i) {
  return std::string(getenv("NETLAB_PREFIX")) + "-r" + std::to_string(i);
}

// Every namespace of the lab forgets the link addresses it learnt.
void coldAddressCaches() {
  std::string cmd = "ip -n " + std::string(getenv("NETLAB_PREFIX")) + "-pc neigh flush all";
  for (int i = 1; i <= 17; i++) cmd += " && ip -n " + robotNs(i) + " neigh flush all";
  ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
}

// A robot stand-in in robot i's namespace answering echo requests ms late
// (its kernel is muted); ends with the object.
struct LateAnswers {
  pid_t pid = -1;
  std::string script = "/tmp/vigilon-late-" + std::to_string(getpid());
  LateAnswers(int i, int ms) {
    std::string bin = std::string(getenv("VX_BUILD_DIR")) + "/bin/vigilon-robot";
    FILE* f = fopen(script.c_str(), "w");
    if (!f) return;
    fprintf(f, "answer-echo %d\nsleep 600000\n", ms);
    fclose(f);
    std::string ns = robotNs(i);
    const char* argv[] = {"ip", "netns", "exec", ns.c_str(), bin.c_str(), script.c_str(), nullptr};
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      pid = -1;
    usleep(300000);  // its socket open before the first request
  }
  ~LateAnswers() {
    unlink(script.c_str());
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

bool capNetRaw(bool on) {
  __user_cap_header_struct h = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct d[2];
  if (syscall(SYS_capget, &h, d) != 0) return false;
  if (on)
    d[0].effective |= 1u << CAP_NET_RAW;
  else
    d[0].effective &= ~(1u << CAP_NET_RAW);
  return syscall(SYS_capset, &h, d) == 0;
}

class Discovery : public ::testing::Test {
 protected:
  static MainGUI* gui;

  static void SetUpTestSuite() {
    kib_set_redraw_scope(RedrawOwnWindow);
    gui = new MainGUI;
    logDisplay.setOutput(gui->log_display);
    xwin::showAndWait(gui->win);
  }

  // One Refresh; returns its wall-clock seconds.
  double refresh(int retries = 16) {
    gui->icmpDiscovery.setRetries(retries);
    auto t0 = Clock::now();
    gui->refresh();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    xwin::pump(50);
    return s;
  }

  bool logHas(const char* line) {
    for (int i = 1; i <= gui->log_display->size(); i++) {
      std::string text = gui->log_display->text(i);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (text == line) return true;
    }
    return false;
  }

  Robot* robotAt(const std::string& address) {
    for (Robot* r : myTolus) {
      in_addr a = r->getIP();
      char text[INET_ADDRSTRLEN];
      if (address == inet_ntop(AF_INET, &a, text, sizeof(text))) return r;
    }
    return nullptr;
  }

  // Clicks the robot's slot button; true when its panel is on screen then.
  bool openPanel(Robot* robot) {
    for (int n = 0; n < (int)myTolus.size(); n++) {
      if (myTolus[n] != robot) continue;
      Fl_Button* b = gui->robo[n];
      xwin::click(gui->win, b->x() + b->w() / 2, b->y() + b->h() / 2);
      for (int i = 0; i < 30 && !robot->console->LCD->visible(); i++) xwin::pump(50);
      return robot->console->shown() && robot->console->LCD->visible();
    }
    return false;
  }

  // Slot n shows robot n of the list; the other slots are empty.
  void expectMap() {
    for (int n = 0; n < 16; n++) {
      if (n < (int)myTolus.size()) {
        in_addr a = myTolus[n]->getIP();
        char text[INET_ADDRSTRLEN];
        EXPECT_TRUE(gui->robo[n]->visible()) << n;
        EXPECT_STREQ(gui->robo_ip[n]->value(), inet_ntop(AF_INET, &a, text, sizeof(text))) << n;
      } else {
        EXPECT_FALSE(gui->robo[n]->visible()) << n;
        EXPECT_STREQ(gui->robo_ip[n]->value(), "") << n;
      }
    }
    EXPECT_EQ(Robot::roboCounter, (int)myTolus.size());
  }
};
MainGUI* Discovery::gui = nullptr;

// The tests build on each other's robots, in this order.

TEST_F(Discovery, NoRobotEndsAfterAboutThreeSeconds) {
  answering({});
  gui->log_display->clear();
  double s = refresh();
  EXPECT_GE(s, 2.9);
  EXPECT_LT(s, 6.0);
  EXPECT_TRUE(logHas("TimeOut"));
  EXPECT_TRUE(myTolus.empty());
  EXPECT_EQ(gui->cursor, FL_CURSOR_DEFAULT);
}

TEST_F(Discovery, ThreeRobotsFoundOnceEachNeverThePc) {
  answering({1, 2, 3});
  double s = refresh();
  fprintf(stderr, "Refresh with 3 robots and 16 attempts: %.2f s (floor 1.6 s)\n", s);
  EXPECT_GE(s, 1.6);  // 16 answered attempts, 100 ms pause after each
  EXPECT_LT(s, 5.0);
  EXPECT_EQ(gui->icmpDiscovery.getNumberOfAnswers(), 3);
  EXPECT_EQ(known(), addresses({1, 2, 3}));
  EXPECT_EQ(myTolus.size(), 3u);
  EXPECT_FALSE(known().count("10.213.0.1"));
  expectMap();
  for (Robot* r : myTolus) EXPECT_EQ(r->id, (int)(ntohl(r->getIP().s_addr) & 0xFF));

  // A second discovery finds the same robots and makes none anew.
  std::vector<Robot*> before = myTolus;
  refresh();
  EXPECT_EQ(myTolus, before);
}

TEST_F(Discovery, SilentRobotsAreRemovedAtTheNextRefresh) {
  ASSERT_EQ(known(), addresses({1, 2, 3}));
  // Robot 1's panel is open when it goes: the panel closes with it.
  Robot* gone = robotAt(robotAddr(1));
  ASSERT_TRUE(gone && openPanel(gone));
  answering({2, 3});
  refresh();
  EXPECT_EQ(known(), addresses({2, 3}));
  expectMap();
  EXPECT_FALSE(gone->console->shown()) << "the removed robot's panel is still open";

  // Found again, it is a robot anew: its slot opens a panel of its own.
  answering({1, 2, 3});
  refresh();
  Robot* back = robotAt(robotAddr(1));
  ASSERT_TRUE(back && back != gone);
  EXPECT_NE(back->console, gone->console);
  EXPECT_TRUE(openPanel(back));
  EXPECT_FALSE(gone->console->shown());

  // Three at once, and a new one takes a slot after them.
  answering({4});
  refresh();
  EXPECT_EQ(known(), addresses({4}));
  expectMap();
  EXPECT_FALSE(back->console->shown());
}

TEST_F(Discovery, HostPingingThePcMakesNoRobot) {
  answering({1});
  std::string ping = "ip netns exec " + std::string(getenv("NETLAB_PREFIX")) +
                     "-r5 ping -q -i 0.05 -w 4 10.213.0.1 >/dev/null 2>&1 &";
  ASSERT_EQ(system(ping.c_str()), 0);
  refresh();
  EXPECT_EQ(known(), addresses({1}));
  expectMap();
}

TEST_F(Discovery, RobotAnswering150msLateIsFoundAmongSixteen) {
  // Robot 8's kernel keeps quiet; its stand-in answers every request late.
  std::set<int> all;
  for (int i = 1; i <= 16; i++) all.insert(i);
  std::set<int> quick = all;
  quick.erase(8);
  answering(quick);
  LateAnswers late(8, 150);
  ASSERT_GT(late.pid, 0);
  for (int run = 1; run <= 3; run++) {
    coldAddressCaches();
    refresh();
    std::set<std::string> found;
    char text[INET_ADDRSTRLEN];
    for (int i = 0; i < gui->icmpDiscovery.getNumberOfAnswers(); i++) {
      in_addr a = gui->icmpDiscovery.getIP(i);
      found.insert(inet_ntop(AF_INET, &a, text, sizeof(text)));
    }
    EXPECT_EQ(found, addresses(all)) << "run " << run;
  }
  EXPECT_EQ(known(), addresses(all));
  expectMap();
}

TEST_F(Discovery, SeventeenRobotsMakeSixteen) {
  std::set<int> all;
  for (int i = 1; i <= 17; i++) all.insert(i);
  answering(all);
  refresh(64);
  EXPECT_EQ(gui->icmpDiscovery.getNumberOfAnswers(), 16);
  EXPECT_EQ(myTolus.size(), 16u);
  expectMap();
}

TEST_F(Discovery, KnownRobotsKeepTheirSlotsWhenMoreAnswer) {
  std::set<int> sixteen;
  for (int i = 1; i <= 16; i++) sixteen.insert(i);
  answering(sixteen);
  refresh();
  ASSERT_EQ(known(), addresses(sixteen));
  // A 17th answers too, at times among the first 16 answers: none of the
  // known robots gives up its slot to it.
  std::set<int> all = sixteen;
  all.insert(17);
  answering(all);
  for (int run = 1; run <= 3; run++) {
    refresh(64);
    EXPECT_EQ(known(), addresses(sixteen)) << "run " << run;
  }
  expectMap();
}

TEST_F(Discovery, WithoutTheRawSocketCapabilityNobodyIsRemoved) {
  size_t before = myTolus.size();
  ASSERT_GT(before, 0u);
  answering({});
  ASSERT_TRUE(capNetRaw(false));
  double s = 0;
  std::string out = captureStdout([&] { s = refresh(); });
  ASSERT_TRUE(capNetRaw(true));
  // The console says what is missing, as the log does; the code's own text,
  // about broadcasts, would mislead.
  EXPECT_NE(("\n" + out).find("\nDiscovery needs root or CAP_NET_RAW\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("broadcast address"), std::string::npos) << out;
  EXPECT_TRUE(logHas("Discovery needs root or CAP_NET_RAW"));
  EXPECT_LT(s, 1.0);
  EXPECT_EQ(myTolus.size(), before);

  // With the capability back, the silent robots go; their workers end.
  refresh();
  EXPECT_TRUE(myTolus.empty());
  expectMap();
}

}  // namespace
