// Cost of one draw() of a panel showing a full camera picture and text, and of
// 1000 LCD_PutChar calls (each hands the text to the toolkit and asks for a redraw).
//   panel_bench [--quick]
#include <chrono>
#include <cstdio>
#include <cstring>

#include <FL/Fl.H>

#include "kibconsole.h"
#include "xwin.h"

namespace {
double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main(int argc, char** argv) {
  bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
  if (argc > 1 && !quick) {
    fprintf(stderr, "usage: panel_bench [--quick]\n");
    return 2;
  }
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

  const int draws = quick ? 200 : 2000;
  k->LCD->make_current();
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < draws; i++) k->TextGraphics->draw();
  Fl::flush();
  double drawSec = secondsSince(t0);
  // 16 panels open at once must all redraw within one frame of a 60 Hz screen.
  printf(
      "panel draw() with full picture and text: %.1f us  (goal under 1000 us, 16 panels in one 60 "
      "Hz frame; "
      "yardstick a 60 Hz frame, 16667 us; %d draws)\n",
      1e6 * drawSec / draws, draws);

  const int rounds = quick ? 2 : 20;
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; r++)
    for (int i = 0; i < 1000; i++) k->LCD_PutChar(static_cast<char>('a' + i % 26));
  double putSec = secondsSince(t0);
  // A robot's characters arrive one message each; at 115200 baud a thousand
  // of them take at least 87 ms on the line alone.
  printf(
      "1000 LCD_PutChar: %.3f ms  (goal under 10 ms; yardstick 87 ms, 1000 bytes on a 115200-baud "
      "line)\n",
      1e3 * putSec / rounds);
  return 0;
}
