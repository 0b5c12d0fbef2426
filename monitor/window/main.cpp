// Vigilon: the monitor of the robots on the wireless LAN.
#include <stdio.h>

#include <FL/Fl.H>

#include "Log.h"
#include "MainGui.h"
#include "kibconsole.h"

namespace {
// Trace lines are many (several per robot message): they go out in blocks,
// at most this long after they were printed, and at exit.
const double kStdoutFlushSeconds = 0.1;

void flushStdout(void*) {
  fflush(stdout);
  Fl::repeat_timeout(kStdoutFlushSeconds, flushStdout);
}
}  // namespace

// Vigilon reads no command line: arguments change nothing.
int main(int, char**) {
  setvbuf(stdout, NULL, _IOFBF, 1 << 16);
  Fl::add_timeout(kStdoutFlushSeconds, flushStdout);
  // A text write on a panel redraws that panel's window only.
  kib_set_redraw_scope(RedrawOwnWindow);
  MainGUI gui;
  logDisplay.setOutput(gui.log_display);
  Fl::visual(FL_RGB);
  // y -1, not 0: the toolkit takes 0, 0 as "let the window system place it";
  // any other position is kept, with the frame moved onto the screen.
  gui.win->position(0, -1);
  gui.win->show();
  for (;;) Fl::wait();
}
