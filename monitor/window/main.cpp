// Vigilon: the monitor of the robots on the wireless LAN.
#include <stdio.h>
#include <string.h>

#include <FL/Fl.H>

#include "Log.h"
#include "MainGui.h"
#include "Settings.h"
#include "kibconsole.h"

namespace {
// Trace lines are many (several per robot message): they go out in blocks,
// at most this long after they were printed, and at exit.
const double kStdoutFlushSeconds = 0.1;

void flushStdout(void*) {
  fflush(stdout);
  Fl::repeat_timeout(kStdoutFlushSeconds, flushStdout);
}

void printUsage() {
  printf(
      "Usage: vigilon\n"
      "The monitor of the robots on the wireless LAN; it takes no arguments.\n"
      "Start it with a display, in the folder that holds Data/soccer.bmp (build/bin).\n"
      "Refresh finds the robots by ICMP echo: run as root or with CAP_NET_RAW.\n"
      "Environment:\n"
      "  VIGILON_SERVER_ADDRESS     own address on the robot network; the robots'\n"
      "                             TCP links meet it on port %d (now %s)\n"
      "  VIGILON_BROADCAST_ADDRESS  broadcast address of the robot network (now %s)\n",
      SERVER_PORT, SERVER_ADDRESS, BROADCAST_ADDRESS);
}
}  // namespace

// Vigilon reads no command line: --help prints the usage, and other
// arguments change nothing.
int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printUsage();
    return 0;
  }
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
