// Telemast: the PC station of the robots' radio ring. One panel per station
// mirrors what that robot draws; keys pressed on a panel go back to its robot.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <FL/Fl.H>

#include "display_commands.h"
#include "kibconsole.h"
#include "master_remote.h"
#include "stubs.h"
#include "sysradio.h"

namespace {

// Passes of the main loop between two status refreshes.
const int kStatusPasses = 250;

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

// Lists the active stations (" %X" each, "-M" after the master) and opens the
// panel of every robot seen active for the first time.
void refreshStatus(master_remote& settings, KibConsole* panels, bool* last_active, int argc, char** argv) {
  RadioStatus rstatus;
  char act_str[100];
  RADIOGetStatus(&rstatus);
  act_str[0] = '\0';
  size_t used = 0;
  for (int i = 0; i < MAXKIB; i++) {
    if (rstatus.active[i]) {
      used += snprintf(act_str + used, sizeof act_str - used, " %X", i);
      if (i != PCID && !last_active[i]) panels[i].LCD->show(argc, argv);
      last_active[i] = true;
    }
    if (i == rstatus.master) used += snprintf(act_str + used, sizeof act_str - used, "-M");
  }
  settings.status->value(act_str);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  kib_set_redraw_scope(RedrawAllWindows);
  BYTE keymessage[2] = {CODEKeyPressed, 0};

  KibConsole panels[MAXKIB];  // numbers 0 to 15; panel i serves station i
  master_remote settings;
  Fl::visual(0);
  settings.Settings->show(argc, argv);
  installSignals();

  while (!settings.init_done && !g_quit) Fl::wait();

  bool last_active[MAXKIB] = {};
  int lcnt = 0;
  BYTE fromID = 0;
  int len = 0;
  BYTE mes[MSGMAXLEN] = {};

  while (!g_quit) {
    Fl::wait(0.001);
    if (lcnt > kStatusPasses - 1) {
      lcnt = 0;
      refreshStatus(settings, panels, last_active, argc, argv);
    }
    lcnt++;

    // A stopped radio answers -1: that is no message.
    if (RADIO_SysCheck() > 0 && RADIO_SysRecv(&fromID, &len, mes) == 0) {
      if (len < 0) len = 0;
      if (len > MSGMAXLEN) len = MSGMAXLEN;
      if (fromID == PCID || fromID >= MAXKIB)
        printf("Message ignored from controller %d len %d code %X\n", fromID, len, len > 0 ? mes[0] : 0);
      else
        apply_display_command(&panels[fromID], mes, len);
    }

    for (int i = 0; i < MAXKIB; i++) {
      keymessage[1] = static_cast<BYTE>(panels[i].KEY_Read());
      if (keymessage[1] != 0) RADIO_SysSend(OS, static_cast<BYTE>(i), 2, keymessage);
    }
  }

  RADIOTerm();
  return 0;
}
