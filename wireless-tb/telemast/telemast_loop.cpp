#include "telemast_loop.h"

#include <cstdio>

#include <FL/Fl.H>

#include "display_commands.h"
#include "stubs.h"
#include "sysradio.h"

TelemastLoop::TelemastLoop(KibConsole* panels, master_remote* settings, int argc, char** argv)
    : panels_(panels), settings_(settings), argc_(argc), argv_(argv), lcnt(0), fromID(0), len(0) {
  keymessage[0] = CODEKeyPressed;
  keymessage[1] = 0;
  for (bool& a : last_active) a = false;
  for (BYTE& b : mes) b = 0;
}

void TelemastLoop::pass() {
  Fl::wait(0.001);  // a wait without events is no reason to stop
  if (lcnt > kStatusPasses - 1) refreshStatus();
  lcnt++;
  takeMessage();
  sendKeys();
}

// Lists the active stations (" %X" each, "-M" after the master) and opens the
// panel of every robot seen active for the first time; station 0 is the PC.
void TelemastLoop::refreshStatus() {
  RadioStatus rstatus;
  char act_str[100];
  lcnt = 0;
  RADIOGetStatus(&rstatus);
  int used = 0;
  act_str[0] = '\0';
  for (int i = 0; i < MAXKIB; i++) {
    if (rstatus.active[i]) {
      used += snprintf(act_str + used, sizeof act_str - used, " %X", i);
      if (i != PCID && !last_active[i]) panels_[i].LCD->show(argc_, argv_);
      last_active[i] = true;
    }
    if (i == rstatus.master) used += snprintf(act_str + used, sizeof act_str - used, "-M");
  }
  settings_->status->value(act_str);
}

void TelemastLoop::takeMessage() {
  // A stopped radio answers -1, which is no message; a message is used only
  // when it was really taken.
  if (RADIO_SysCheck() <= 0) return;
  if (RADIO_SysRecv(&fromID, &len, mes) != 0) return;
  if (len < 0) len = 0;
  if (len > MSGMAXLEN) len = MSGMAXLEN;
  if (fromID == PCID || fromID >= MAXKIB) {
    printf("Message ignored from controller %d len %d code %X\n", fromID, len,
           len > 0 ? mes[0] : 0);
    return;
  }
  apply_display_command(&panels_[fromID], mes, len);
}

void TelemastLoop::sendKeys() {
  for (int i = 0; i < MAXKIB; i++) {
    keymessage[1] = static_cast<BYTE>(panels_[i].KEY_Read());
    // A key refused by a full send queue is lost.
    if (keymessage[1] != 0) RADIO_SysSend(OS, static_cast<BYTE>(i), 2, keymessage);
  }
}
