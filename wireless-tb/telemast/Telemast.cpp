// Telemast: the PC station of the robots' radio ring. One panel per station
// mirrors what that robot draws; keys pressed on a panel go back to its robot.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <FL/Fl.H>

#include "kibconsole.h"
#include "master_remote.h"
#include "stubs.h"
#include "telemast_loop.h"

namespace {

// SIGINT and SIGTERM end the program cleanly (radio stopped, transmitter off).
// The handler only writes to a pipe that the event loop watches, so a signal
// also wakes a wait without time-out.
volatile sig_atomic_t g_quit = 0;
int g_wakePipe[2] = {-1, -1};

void onSignal(int) {
  g_quit = 1;
  if (g_wakePipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = write(g_wakePipe[1], &b, 1);
    (void)ignored;
  }
}

void onWake(int fd, void*) {
  char buf[16];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

void installSignals() {
  if (pipe(g_wakePipe) == 0) {
    fcntl(g_wakePipe[0], F_SETFL, O_NONBLOCK);
    fcntl(g_wakePipe[1], F_SETFL, O_NONBLOCK);
    Fl::add_fd(g_wakePipe[0], onWake);
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void printUsage() {
  printf(
      "Usage: telemast [toolkit window options]\n"
      "Station 0 of the robots' radio ring: choose the radio module's COM port and\n"
      "baud rate and press Start; each robot's panel opens when it joins the ring.\n"
      "COMn means /dev/ttyS{n-1} unless the environment variable PCRADIO_COMn names\n"
      "another device. SIGINT or SIGTERM stop the radio and end Telemast.\n"
      "Toolkit window options:\n"
      "%s\n",
      Fl::help);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    printUsage();
    return 0;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  kib_set_redraw_scope(RedrawAllWindows);

  KibConsole panels[MAXKIB];  // numbers 0 to 15 in creation order
  master_remote settings;
  Fl::visual(0);
  settings.Settings->show(argc, argv);
  installSignals();

  // Nothing else runs until a Start has brought the radio up.
  while (!settings.init_done && !g_quit) Fl::wait();

  TelemastLoop loop(panels, &settings, argc, argv);
  while (!g_quit) loop.pass();

  RADIOTerm();
  return 0;
}
