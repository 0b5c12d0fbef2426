// Telemast as station 0 of a real ring on the simulated air: the settings
// window's Start, the status line, panels opening by themselves, display
// commands from a robot, and a key going back to it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <FL/Fl.H>

#include "../panel/panels.h"
#include "child.h"
#include "master_remote.h"
#include "stubs.h"
#include "telemast_loop.h"
#include "xwin.h"

namespace {

std::string bin(const char* name) { return std::string(getenv("VX_BUILD_DIR")) + "/bin/" + name; }

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The air hub with n ports; paths[k] is the device of port k.
struct Air {
  Child hub;
  std::string paths[4];
  explicit Air(int n)
      : hub({bin("radio_airhub"), "--ports", std::to_string(n), "--baud", "115200"}) {
    for (int k = 1; k <= n; k++) {
      std::string line = hub.waitFor("port " + std::to_string(k) + " ", 5000);
      paths[k] = line.substr(line.rfind(' ') + 1);
    }
    hub.waitFor("ready", 5000);
  }
};

Child* robot(int id, const std::string& path) {
  return new Child(
      {bin("radio_station"), "--id", std::to_string(id), "--com", "1", "--speed", "4", "--retry"},
      {"PCRADIO_COM1=" + path});
}

// What every test shares: the 16 panels (numbers 0-15) and the settings window.
class Telemast : public ::testing::Test {
 protected:
  static KibConsole* panels;
  static master_remote* settings;
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    kib_set_redraw_scope(RedrawAllWindows);
    next_cid = 0;
    panels = new KibConsole[MAXKIB];
    for (int i = 0; i < MAXKIB; i++) keep(&panels[i]);
    settings = new master_remote();
    Fl::visual(0);
    xwin::showAndWait(settings->Settings);
  }
  void clickStart() { xwin::click(settings->Settings, 215 + 57, 77 + 17); }
  std::string status() { return settings->status->value(); }
  int shownPanels() {
    int n = 0;
    for (int i = 0; i < MAXKIB; i++) n += panels[i].shown() ? 1 : 0;
    return n;
  }
};
KibConsole* Telemast::panels = nullptr;
master_remote* Telemast::settings = nullptr;

TEST_F(Telemast, SettingsChoicesReachTheRadioOnStart) {
  EXPECT_EQ(settings->rp.interface, 30);
  EXPECT_EQ(settings->rp.speed, 4);
  EXPECT_EQ(settings->rp.debug, 0);
  EXPECT_EQ(settings->rp.id, 0);
  EXPECT_STREQ(settings->Settings->label(), "Zentor Remote Control");
  // COM3 and 38400, chosen by clicks on the round buttons.
  xwin::click(settings->Settings, 36, 68 + 32 + 10);
  xwin::click(settings->Settings, 119, 68 + 32 + 10);
  EXPECT_EQ(settings->rp.interface, 32);
  EXPECT_EQ(settings->rp.speed, 2);
  setenv("PCRADIO_COM3", "/nonexistent/radio", 1);
  clickStart();
  RadioIOParameters handed;
  RADIOGetIoctl(&handed);
  EXPECT_EQ(handed.interface, 32);
  EXPECT_EQ(handed.speed, 2);
  EXPECT_EQ(handed.debug, 0);
  EXPECT_EQ(handed.id, 0);
  // Back to COM1 and 115200 for the ring below.
  xwin::click(settings->Settings, 36, 68 + 10);
  xwin::click(settings->Settings, 119, 68 + 48 + 10);
  EXPECT_EQ(settings->rp.interface, 30);
  EXPECT_EQ(settings->rp.speed, 4);
}

TEST_F(Telemast, MissingPortGivesErrorAtOnce) {
  setenv("PCRADIO_COM1", "/nonexistent/radio", 1);
  auto t0 = std::chrono::steady_clock::now();
  clickStart();
  EXPECT_EQ(status(), "error");
  EXPECT_FALSE(settings->init_done);
  EXPECT_LT(secondsSince(t0), 3.0);
}

TEST_F(Telemast, RingEndToEnd) {
  Air air(2);
  Child* master = robot(1, air.paths[2]);
  ASSERT_NE(master->waitFor("init 0", 15000), "") << master->dump();
  setenv("PCRADIO_COM1", air.paths[1].c_str(), 1);

  clickStart();
  ASSERT_EQ(status(), "done");
  ASSERT_TRUE(settings->init_done);

  static char name[] = "telemast";
  static char* argv[] = {name, nullptr};
  TelemastLoop loop(panels, settings, 1, argv);
  auto runUntil = [&](const std::function<bool()>& done, double seconds) {
    auto t0 = std::chrono::steady_clock::now();
    for (;;) {
      if (done()) return true;
      if (secondsSince(t0) >= seconds) return false;
      loop.pass();
    }
  };
  ASSERT_TRUE(runUntil([&] { return panels[1].shown() != 0; }, 10)) << status();
  EXPECT_EQ(status(), " 0 1-M");
  EXPECT_EQ(panels[0].shown(), 0) << "the PC's own panel never opens";
  EXPECT_EQ(shownPanels(), 1);

  // The robot draws a picture piece (grey 2 x 2 blocks) and then writes a
  // text; the text's redraw shows both.
  master->send("ossend 0 0b810b15c8643200");
  master->send("ossend 0 0748692c2050430000");
  ASSERT_TRUE(runUntil(
      [&] { return std::string(panels[1].TextGraphics->textLines[0], 6) == "Hi, PC"; }, 10))
      << master->dump();
  EXPECT_EQ(panels[1].TextGraphics->lcdPixels[11][25][0], 0x32);
  EXPECT_EQ(panels[1].TextGraphics->lcdPixels[10][20][0], 200);
  EXPECT_EQ(panels[1].TextGraphics->lcdPixels[11][23][0], 100);
  xwin::pump(200);
  xwin::Shot shot(panels[1].LCD);
  shot.saveIfAsked("telemast-panel");
  // Zoom on: picture pixel (10, 20) shows doubled at widget offset (40, 20).
  EXPECT_EQ(shot.at(25 + 41, 80 + 21), (xwin::Rgb{200, 200, 200}));

  // The blue key goes to the robot as an OS message from station 0.
  xwin::click(panels[1].LCD, 148 + 17, 235 + 16);
  std::string got;
  runUntil([&] { return !(got = master->waitFor("recv OS from=0", 0)).empty(); }, 10);
  EXPECT_NE(got.find("hex=0a40"), std::string::npos) << master->dump();

  // A second Start while the radio runs: "done" at once, nothing new opens.
  auto t0 = std::chrono::steady_clock::now();
  clickStart();
  EXPECT_EQ(status(), "done");
  EXPECT_LT(secondsSince(t0), 2.0);
  runUntil([] { return false; }, 0.6);
  EXPECT_EQ(shownPanels(), 1);

  EXPECT_EQ(RADIOTerm(), 1);
  delete master;
}

TEST_F(Telemast, NoMasterGivesErrorAfterTenSeconds) {
  Air air(1);
  setenv("PCRADIO_COM1", air.paths[1].c_str(), 1);
  auto t0 = std::chrono::steady_clock::now();
  clickStart();
  double took = secondsSince(t0);
  EXPECT_EQ(status(), "error");
  EXPECT_FALSE(settings->init_done);
  EXPECT_GT(took, 9.0);
  EXPECT_LT(took, 20.0);
}

}  // namespace
