// Telemast's main loop: one pass lists the ring's stations and opens the panels
// of robots that joined, applies at most one received display command, and
// sends the keys pressed on the panels.
#ifndef TELEMAST_LOOP_H
#define TELEMAST_LOOP_H

#include "kibconsole.h"
#include "master_remote.h"
#include "radio_types.h"

class TelemastLoop {
 public:
  // Passes between two status refreshes.
  enum { kStatusPasses = 250 };

  // panels: the 16 panels, panel i serving station i.
  TelemastLoop(KibConsole* panels, master_remote* settings, int argc, char** argv);
  void pass();

 private:
  void refreshStatus();
  void takeMessage();
  void sendKeys();

  KibConsole* panels_;
  master_remote* settings_;
  int argc_;
  char** argv_;
  BYTE keymessage[2];
  bool last_active[MAXKIB];
  int lcnt;
  BYTE fromID;
  int len;
  BYTE mes[MSGMAXLEN];
};

#endif
