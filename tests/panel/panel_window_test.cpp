// The panel in real windows: what it shows, its keys under real clicks, closing
// and showing again, and which windows a text write asks to redraw.
#include <gtest/gtest.h>

#include <string>

#include <FL/Fl.H>

#include "kibconsole.h"
#include "panels.h"
#include "xwin.h"

namespace {

using xwin::Rgb;
using xwin::Shot;

const Rgb kClear{130, 210, 100};
const Rgb kRed{255, 0, 0};
// The display widget's place in the panel window.
const int kDX = 25, kDY = 80;

class PanelWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Fl::visual(FL_RGB); }
  void SetUp() override {
    kib_set_redraw_scope(RedrawOwnWindow);
    k = keep(new KibConsole(5));
    xwin::showAndWait(k->LCD);
  }
  void TearDown() override {
    k->LCD->hide();
    xwin::pump(50);
  }
  KibConsole* k = nullptr;
};

TEST_F(PanelWindow, PixelDoubledWithZoomAndSingleWithout) {
  k->LCD_SetColorPixel(10, 20, 255, 0, 0);
  k->LCD_SetColorPixel(59, 79, 255, 0, 0);
  k->LCD->redraw();
  xwin::pump(100);
  Shot on(k->LCD);
  on.saveIfAsked("zoom-on");
  // Zoom on: pixel (10, 20) covers screen rows 20-21, columns 40-41.
  EXPECT_EQ(on.count(kDX + 40, kDY + 20, 2, 2, kRed), 4);
  EXPECT_EQ(on.count(kDX + 158, kDY + 118, 2, 2, kRed), 4);
  EXPECT_EQ(on.count(kDX, kDY, 160, 120, kRed), 8);
  // The clear colour fills the rest of the doubled camera area, nothing below it.
  EXPECT_EQ(on.at(kDX + 100, kDY + 60), kClear);
  EXPECT_NE(on.at(kDX + 100, kDY + 125), kClear);
  EXPECT_NE(on.at(kDX + 165, kDY + 60), kClear);

  k->zoombutton->value(0);
  k->zoombutton->do_callback();
  xwin::pump(100);
  Shot off(k->LCD);
  off.saveIfAsked("zoom-off");
  // Zoom off: each row shown twice, each column once.
  EXPECT_EQ(off.count(kDX + 20, kDY + 20, 1, 2, kRed), 2);
  EXPECT_EQ(off.at(kDX + 21, kDY + 20), kClear);
  EXPECT_EQ(off.count(kDX + 79, kDY + 118, 1, 2, kRed), 2);
  // The clear fill of 160 x 128 painted before the 128 x 128 picture.
  EXPECT_EQ(off.at(kDX + 150, kDY + 100), kClear);
  EXPECT_EQ(off.at(kDX + 150, kDY + 126), kClear);
  EXPECT_NE(off.at(kDX + 150, kDY + 135), kClear);
}

TEST_F(PanelWindow, NoPictureBeforeTheFirstPixelAndAfterClear) {
  Shot fresh(k->LCD);
  EXPECT_EQ(fresh.count(kDX, kDY, 160, 120, kClear), 0)
      << "the board's display window shows through";
  k->LCD_SetPixel(0, 0, 0);
  k->LCD->redraw();
  xwin::pump(100);
  Shot drawn(k->LCD);
  EXPECT_GT(drawn.count(kDX, kDY, 160, 120, kClear), 15000);
  k->LCD_Clear();
  k->LCD->redraw();
  xwin::pump(100);
  Shot cleared(k->LCD);
  EXPECT_EQ(cleared.count(kDX, kDY, 160, 120, kClear), 0);
}

// Dark (text) pixels inside a rectangle of the window.
int darkPixels(const Shot& s, int x, int y, int w, int h) {
  int n = 0;
  for (int yy = y; yy < y + h; yy++)
    for (int xx = x; xx < x + w; xx++) {
      Rgb c = s.at(xx, yy);
      if (c.r + c.g + c.b < 150) n++;
    }
  return n;
}

TEST_F(PanelWindow, TextOverThePictureAndAllEightRowsFit) {
  k->LCD_Area(0, 0, 79, 59, 255);  // a white camera area
  k->LCD_SetString(0, 0, "MMMMMMMMMMMMMMMM");
  k->LCD_SetString(7, 0, "MENU");
  xwin::pump(150);
  Shot s(k->LCD);
  s.saveIfAsked("text");
  const int rowH = 150 / 8;
  EXPECT_GT(darkPixels(s, kDX, kDY, 170, rowH), 50) << "row 0 text over the white picture";
  EXPECT_GT(darkPixels(s, kDX, kDY + 150 - rowH - 2, 80, rowH + 2), 20)
      << "the menu line is inside the widget";
  EXPECT_GT(s.count(kDX, kDY, 160, 120, Rgb{255, 255, 255}), 10000);
  EXPECT_EQ(darkPixels(s, kDX + 170, kDY, 10, 150), 0) << "nothing drawn right of the widget";
}

TEST_F(PanelWindow, PictureSurvivesATextChange) {
  k->LCD_Area(0, 0, 79, 59, 0x40);
  k->LCD->redraw();
  xwin::pump(100);
  for (const char* text : {"first", "second line!", "x"}) {
    k->LCD_SetString(3, 0, text);
    k->LCD_SetChar(4, 0, 'Z');
    xwin::pump(100);
    Shot s(k->LCD);
    // Far from any glyph, the picture is still there.
    EXPECT_EQ(s.at(kDX + 150, kDY + 5), (Rgb{0x40, 0x40, 0x40})) << text;
    EXPECT_EQ(s.at(kDX + 150, kDY + 110), (Rgb{0x40, 0x40, 0x40})) << text;
  }
}

TEST_F(PanelWindow, ClicksGiveKeyCodes) {
  struct {
    Fl_Button* b;
    int code;
  } keys[] = {{k->RedButton1, KeyRed},
              {k->GreenButton2, KeyGreen},
              {k->YellowButton3, KeyYellow},
              {k->BlueButton4, KeyBlue}};
  for (auto& key : keys) {
    xwin::click(k->LCD, key.b->x() + key.b->w() / 2, key.b->y() + key.b->h() / 2);
    EXPECT_EQ(k->KEY_Read(), key.code);
    EXPECT_EQ(k->KEY_Read(), 0);
  }
  // A press released outside the key gives nothing.
  xwin::press(k->LCD, 39, 250);
  xwin::moveTo(k->LCD, 100, 150);
  xwin::release();
  EXPECT_EQ(k->KEY_Read(), 0);
  // A second click replaces the first.
  xwin::click(k->LCD, 39, 250);
  xwin::click(k->LCD, 165, 250);
  EXPECT_EQ(k->KEY_Read(), KeyBlue);
  EXPECT_EQ(k->KEY_Read(), 0);
}

TEST_F(PanelWindow, CloseAndShowKeepsEverything) {
  k->LCD_SetString(1, 0, "kept");
  k->LCD_SetColorPixel(10, 20, 255, 0, 0);
  xwin::click(k->LCD, 30, 27);  // zoom off
  ASSERT_FALSE(k->TextGraphics->zoom);
  xwin::click(k->LCD, 80, 250);  // green pending
  EXPECT_NE(k->shown(), 0);
  xwin::sendDelete(k->LCD);
  EXPECT_EQ(k->shown(), 0);
  xwin::showAndWait(k->LCD);
  EXPECT_NE(k->shown(), 0);
  EXPECT_EQ(std::string(k->TextGraphics->textLines[1], 4), "kept");
  EXPECT_FALSE(k->TextGraphics->zoom);
  EXPECT_EQ(k->zoombutton->value(), 0);
  Shot s(k->LCD);
  EXPECT_EQ(s.count(kDX + 20, kDY + 20, 1, 2, kRed), 2);
  EXPECT_EQ(k->KEY_Read(), KeyGreen);
}

TEST_F(PanelWindow, RedrawScopes) {
  KibConsole* other = keep(new KibConsole(6));
  xwin::showAndWait(other->LCD);
  for (PanelRedrawScope scope : {RedrawOwnWindow, RedrawAllWindows}) {
    kib_set_redraw_scope(scope);
    xwin::pump(50);
    ASSERT_EQ(k->LCD->damage(), 0);
    ASSERT_EQ(other->LCD->damage(), 0);
    k->LCD_PutChar('a');
    EXPECT_NE(k->LCD->damage() & FL_DAMAGE_ALL, 0);
    if (scope == RedrawOwnWindow)
      EXPECT_EQ(other->LCD->damage(), 0);
    else
      EXPECT_NE(other->LCD->damage(), 0);
    xwin::pump(50);
  }
  other->LCD->hide();
  kib_set_redraw_scope(RedrawOwnWindow);
}

}  // namespace
