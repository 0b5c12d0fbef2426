// Vigilon: the monitor of the robots on the wireless LAN.
#include <stdio.h>

#include <FL/Fl.H>

#include "Log.h"
#include "MainGui.h"
#include "kibconsole.h"

// Vigilon reads no command line: arguments change nothing.
int main(int, char**) {
  // Diagnostics show at once, also when standard output is a pipe or a file.
  setvbuf(stdout, NULL, _IOLBF, 0);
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
