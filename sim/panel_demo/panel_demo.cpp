// Shows one robot console panel driven through the controller calls, as a
// robot program would: text, a menu line, a camera picture and a line drawing.
// With an output path it saves a screenshot (PPM) and ends; without, it stays
// open until its window is closed.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <FL/Fl.H>

#include "kibconsole.h"
#include "xwin.h"

namespace {

const char kUsage[] =
    "usage: panel_demo [OUT.ppm]\n"
    "Shows one robot console panel driven through the controller's display calls:\n"
    "text, a menu line, a camera picture and a line drawing.\n"
    "  (no argument)  the panel stays open until its window is closed\n"
    "  OUT.ppm        saves a screenshot of the panel as a PPM file and ends\n"
    "  -h, --help     this text\n"
    "Needs an X display (DISPLAY).\n";

// -1: go on; otherwise the exit code. A first argument that starts with '-'
// is an option, never a file name.
int checkArguments(int argc, char** argv) {
  if (argc == 1 || (argc == 2 && argv[1][0] != '-')) return -1;
  bool help = argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0);
  fputs(kUsage, help ? stdout : stderr);
  return help ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rc = checkArguments(argc, argv);
  if (rc >= 0) return rc;
  Fl::visual(FL_RGB);
  kib_set_redraw_scope(RedrawOwnWindow);
  KibConsole* k = new KibConsole(7);
  k->show();

  // A camera picture: a grey gradient with a bright ball.
  static image cam;
  for (int r = 0; r < imagerows; r++)
    for (int c = 0; c < imagecolumns; c++) {
      int v = 40 + (r * 2 + c) % 160;
      double d = std::hypot(r - 30.0, c - 50.0);
      cam[r][c] = static_cast<BYTE>(d < 9 ? 250 : v);
    }
  k->LCD_PutGraphic(&cam);
  // A line drawing over the picture: a box round the ball with its diagonals.
  k->LCD_Line(38, 18, 62, 18, 0);
  k->LCD_Line(62, 18, 62, 42, 0);
  k->LCD_Line(62, 42, 38, 42, 0);
  k->LCD_Line(38, 42, 38, 18, 0);
  k->LCD_Line(38, 18, 44, 24, 0);
  k->LCD_Line(62, 42, 56, 36, 0);
  k->LCD_Printf("Zentor %d\n", 7);
  k->LCD_PutString("ball at 30,50");
  k->LCD_Menu("Go", "Stp", "Cam", "End");

  if (argc > 1) {
    xwin::pump(500);
    xwin::Shot shot(k->LCD);
    if (!shot.savePpm(argv[1])) {
      fprintf(stderr, "cannot write %s\n", argv[1]);
      return 1;
    }
    return 0;
  }
  while (k->shown()) Fl::wait();
  return 0;
}
