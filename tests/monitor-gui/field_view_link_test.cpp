// The field view fed from the wire: a robot stand-in on a loopback link
// reports its pose, and the vehicle shows where the pose puts it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <FL/Fl.H>

#include "Log.h"
#include "MainGui.h"
#include "Robot.h"
#include "field_picture.h"
#include "kibconsole.h"
#include "private_display.h"
#include "private_net.h"
#include "standin.h"
#include "xwin.h"

namespace {

using xwin::Rgb;

// The picture is a quadrant image whose corner colour is also the colour the vehicle is drawn in.
// The vehicle shows up as that colour at the spot its reported pose puts it.
TEST(FieldViewLink, VehicleFollowsTheReportedPose) {
  ASSERT_TRUE(startPrivateDisplay());
  REQUIRE_PRIVATE_NET();
  // Set before MainGUI is built, so the GUI sees the loopback address from its start.
  setenv("VIGILON_SERVER_ADDRESS", "127.0.0.1", 1);
  char dir[] = "/tmp/vx_field_link_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The picture is written as Data/soccer.bmp relative to the working directory, so the test works
  // inside a fresh temporary directory.
  ASSERT_EQ(chdir(dir), 0);
  mkdir("Data", 0755);
  fieldpicture::writeQuadrants("Data/soccer.bmp");

  kib_set_redraw_scope(RedrawOwnWindow);
  MainGUI* gui = new MainGUI();  // lives as long as the process, as in main
  logDisplay.setOutput(gui->log_display);
  xwin::showAndWait(gui->win);
  in_addr a;
  inet_pton(AF_INET, "127.0.0.12", &a);
  Robot* robot = new Robot(12, a, gui);
  myTolus.push_back(robot);

  StandIn standIn;
  // The script connects, reports x = 1, waits 1.5 s, reports x = -1, waits again and closes.
  ASSERT_TRUE(standIn.start("127.0.0.1", "127.0.0.12",
                            "connect\npose 1 0 0\nsleep 1500\npose -1 0 0\nsleep 1500\nclose\n"));
  auto viewAt = [&](int dx, int dy) {
    xwin::Shot shot(gui->win);
    return shot.at(gui->view->x() + gui->view->w() / 2 + dx,
                   gui->view->y() + gui->view->h() / 2 + dy);
  };
  // Polls for up to 8 s, pumping events 20 ms at a time, until the robot's x equals the reported
  // value. Exact float equality holds for 1 and -1.
  auto waitForX = [&](float x) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    PositionType p = {0, 0, 0};
    while (std::chrono::steady_clock::now() < end) {
      xwin::pump(20);
      robot->getPos(&p);
      if (p.x == x) return true;
    }
    return false;
  };
  // One metre is 200 model units. Pixels per unit are half the view height over 1500 * tan(22.5
  // degrees); with a view 350 high that is about 0.28, so the offset comes to about 56 pixels.
  const int offset = (int)(200 * (gui->view->h() / 2.0) / (1500 * tan(22.5 * M_PI / 180)));

  ASSERT_TRUE(waitForX(1)) << standIn.output();
  xwin::pump(100);
  // Left of the centre, the field's bottom-left quadrant still shows, so nothing is drawn there.
  EXPECT_EQ(viewAt(offset, 0), fieldpicture::kCorner) << "x = 1 m: right of the centre";
  EXPECT_EQ(viewAt(-offset, 0), fieldpicture::kBottomLeft);

  ASSERT_TRUE(waitForX(-1)) << standIn.output();
  xwin::pump(100);
  EXPECT_EQ(viewAt(-offset, 0), fieldpicture::kCorner) << "x = -1 m: left of the centre";
  EXPECT_EQ(viewAt(offset, 0), fieldpicture::kBottomRight);

  EXPECT_EQ(standIn.wait(10000, [] { xwin::pump(20); }), 0) << standIn.output();
  // The robot is retired before the list that holds it is cleared.
  robot->retire();
  myTolus.clear();
  EXPECT_EQ(chdir("/"), 0);
  std::string rm = std::string("rm -rf ") + dir;
  EXPECT_EQ(system(rm.c_str()), 0);
}

}  // namespace
