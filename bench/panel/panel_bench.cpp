// Cost of one draw() of a panel showing a full camera picture and text, and of
// 1000 LCD_PutChar calls (each hands the text to the toolkit and asks for a redraw).
#include <chrono>
#include <cstdio>

#include <FL/Fl.H>

#include "kibconsole.h"
#include "xwin.h"

namespace {
double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main() {
  Fl::visual(FL_RGB);
  KibConsole* k = new KibConsole(0);
  xwin::showAndWait(k->LCD);
  static colimage pic;
  for (int r = 0; r < imagerows; r++)
    for (int c = 0; c < imagecolumns; c++) {
      pic[r][c][0] = static_cast<BYTE>(r * 4);
      pic[r][c][1] = static_cast<BYTE>(c * 3);
      pic[r][c][2] = static_cast<BYTE>(r + c);
    }
  k->LCD_PutColorGraphic(&pic);
  k->LCD_PutString("benchmark text on the panel display");
  xwin::pump(100);

  const int draws = 2000;
  k->LCD->make_current();
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < draws; i++) k->TextGraphics->draw();
  Fl::flush();
  double drawSec = secondsSince(t0);
  printf("panel draw() with full picture and text: %.1f us per draw (%d draws)\n", 1e6 * drawSec / draws, draws);

  const int rounds = 20;
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; r++)
    for (int i = 0; i < 1000; i++) k->LCD_PutChar(static_cast<char>('a' + i % 26));
  double putSec = secondsSince(t0);
  printf("1000 LCD_PutChar: %.3f ms\n", 1e3 * putSec / rounds);
  return 0;
}
