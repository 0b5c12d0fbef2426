// The 3-D field view under X (Mesa renders the OpenGL window), read back from
// the screen: where the picture, the vehicles and the clear colour show.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <FL/Fl.H>

#include "EnvironmentView.h"
#include "MainGui.h"
#include "Robot.h"
#include "field_picture.h"
#include "private_display.h"
#include "xwin.h"

namespace {

class PrivateDisplay : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(startPrivateDisplay()); }
};
::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

using xwin::Rgb;

using namespace fieldpicture;
const Rgb kGrey = {76, 76, 76};  // the clear colour 0.3
const Rgb kWhite = {255, 255, 255}, kBlack = {0, 0, 0};

// Each test runs in a fresh directory holding Data/ (or not).
class FieldView : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vx_field_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    mkdir((dir + "/Data").c_str(), 0755);
    ASSERT_EQ(getcwd(oldDir, sizeof oldDir), oldDir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    if (view) {
      view->hide();
      xwin::pump(50);
      delete view;
    }
    for (Robot* r : myTolus) r->retire();
    myTolus.clear();
    ASSERT_EQ(chdir(oldDir), 0);
    std::string cmd = "rm -rf " + dir;
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  void open(int w = 595, int h = 350) {
    view = new EnvironmentView(100, 100, w, h);
    view->end();
    xwin::showAndWait(view);
    xwin::pump(100);
  }
  Rgb at(int dx, int dy) {  // from the view's centre, y downwards
    xwin::Shot shot(view);
    return shot.at(view->w() / 2 + dx, view->h() / 2 + dy);
  }
  // Pixels per model unit at the field's distance.
  double scale() { return (view->h() / 2.0) / (1500 * tan(22.5 * M_PI / 180)); }
  Robot* robot(float x, float y, float phi) {
    in_addr a;
    inet_aton("127.0.0.31", &a);
    Robot* r = new Robot(31, a, nullptr, false);
    r->setPos(x, y, phi);
    myTolus.push_back(r);
    return r;
  }

  std::string dir;
  char oldDir[4096];
  EnvironmentView* view = nullptr;
};

TEST_F(FieldView, FacesTheViewerUnflipped) {
  ASSERT_TRUE(writeQuadrants("Data/soccer.bmp"));
  open();
  EXPECT_EQ(at(0, 0), kCentre);
  EXPECT_EQ(at(-120, -90), kTopLeft);
  EXPECT_EQ(at(120, -90), kTopRight);
  EXPECT_EQ(at(-120, 90), kBottomLeft);
  EXPECT_EQ(at(120, 90), kBottomRight);
  EXPECT_NE(texture, 0u);
}

TEST_F(FieldView, VehicleAtItsPose) {
  ASSERT_TRUE(writeQuadrants("Data/soccer.bmp"));
  robot(1, 0, 0);
  open();
  // x = 1 m is model x 200: the box covers 160 to 240 and the nose reaches 280,
  // across the field's centre line; seen from 1420 to 1500 away.
  double k = scale();
  EXPECT_EQ(at((int)(200 * k), 0), kCorner) << "walls and vehicles take the texture's corner";
  EXPECT_EQ(at((int)(265 * k), 0), kCorner) << "the nose";
  EXPECT_EQ(at((int)(200 * k), (int)(70 * k)), kBottomRight) << "the box is 80 across";
  EXPECT_EQ(at(-(int)(200 * k), 0), kBottomLeft) << "nothing left of the centre";
  EXPECT_EQ(at(0, 0), kCentre);

  // Turned by 90 degrees about the axis across the field, the nose points at
  // the viewer and the box covers 120 to 200.
  myTolus[0]->setPos(1, 0, (float)M_PI / 2);
  view->redraw();
  xwin::pump(50);
  EXPECT_EQ(at((int)(140 * k), 0), kCorner);
  EXPECT_NE(at((int)(265 * k), 0), kCorner);
}

TEST_F(FieldView, WithoutThePictureOnceAndWhite) {
  testing::internal::CaptureStdout();
  open();
  view->redraw();  // no change of size: nothing loaded again
  xwin::pump(100);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "bmp not loaded\n");
  EXPECT_EQ(at(0, 0), kWhite);
  EXPECT_EQ(texture, 0u);

  testing::internal::CaptureStdout();
  view->size(500, 300);
  xwin::pump(150);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "bmp not loaded\n") << "tried again";
  view->setH_angle(90);  // the field edge-on: OpenGL's default black shows
  view->redraw();
  xwin::pump(50);
  EXPECT_EQ(at(-100, -50), kBlack) << "walls stand on the other side";
}

TEST_F(FieldView, ResizeReloadsThePictureAndUsesTheNewAspect) {
  ASSERT_TRUE(writeQuadrants("Data/soccer.bmp"));
  open();
  ASSERT_EQ(at(0, 0), kCentre);
  const Rgb green = {0, 128, 0};
  ASSERT_TRUE(writeBmp("Data/soccer.bmp", 64, 32, [&](int, int) { return green; }));
  view->redraw();
  xwin::pump(100);
  EXPECT_EQ(at(0, 0), kCentre) << "a draw without a change of size loads nothing";

  view->size(1000, 200);
  xwin::pump(150);
  EXPECT_EQ(at(0, 0), green) << "loaded again after the change of size";
  // The field is 3100 wide, seen 1500 away: with the new aspect its ends lie
  // 1550 * scale() from the centre, inside the wider view. Looked at off the
  // centre line, where no goal wall stands out towards the viewer.
  int end = (int)(1550 * scale());
  EXPECT_EQ(at(-end - 8, 70), kGrey);
  EXPECT_EQ(at(-end + 8, 70), green);
  EXPECT_EQ(at(end + 8, 70), kGrey);
  EXPECT_EQ(at(end - 8, 70), green);
}

TEST_F(FieldView, RollersTurnTheScene) {
  ASSERT_TRUE(writeQuadrants("Data/soccer.bmp"));
  MainGUI* gui = new MainGUI();  // lives on: widgets belong to the process
  xwin::showAndWait(gui->win);
  auto viewAt = [&](int dx, int dy) {
    xwin::Shot shot(gui->win);
    return shot.at(gui->view->x() + gui->view->w() / 2 + dx,
                   gui->view->y() + gui->view->h() / 2 + dy);
  };
  EXPECT_EQ(viewAt(120, -90), kTopRight);
  gui->h_roller->value(180);  // turned about the vertical: seen from behind, mirrored
  gui->h_roller->do_callback();
  xwin::pump(100);
  EXPECT_EQ(viewAt(120, -90), kTopLeft);
  gui->h_roller->value(0);
  gui->h_roller->do_callback();
  gui->v_roller->value(-90);  // tipped: the field seen edge-on, the walls stand up
  gui->v_roller->do_callback();
  xwin::pump(100);
  EXPECT_EQ(viewAt(120, -90), kGrey);
  gui->win->hide();
  xwin::pump(50);
}

}  // namespace
