// Discovery: the Refresh button and Settings > Refresh. Robots that no longer
// answer and have no link are removed, new answering addresses become robots.
#include <FL/fl_draw.H>

#include <stdio.h>

#include "MainGui.h"
#include "Robot.h"
#include "RobotMap.h"

namespace {
void setCursor(MainGUI* gui, Fl_Cursor c) {
  gui->cursor = c;
  fl_cursor(c, FL_BLACK, FL_WHITE);
  // Shown now: the discovery keeps the GUI thread until it ends.
  Fl::flush();
}
}  // namespace

void MainGUI::refresh() {
  setCursor(this, FL_CURSOR_WAIT);

  char address[INET_ADDRSTRLEN + 1];
  snprintf(address, sizeof(address), "%s", BROADCAST_ADDRESS);
  int replies = -1;
  if (icmpDiscovery.createICMP() == 0) replies = icmpDiscovery.sendEcho(address);

  if (replies < 0) {
    // Discovery itself failed: that says nothing about the robots.
    printf("discovery failed: the known robots are kept\n");
  } else {
    for (size_t i = 0; i < myTolus.size();) {
      printf("more than one\n");
      Robot* robot = myTolus[i];
      // A robot with a live link is there, even if its echo reply was lost
      // or late this time: removing it would drop a working link. A known
      // robot that answered after the list of answers was full keeps its
      // slot too: newcomers take free slots only.
      if (icmpDiscovery.answered(robot->getIP()) || robot->isLinked()) {
        i++;
        continue;
      }
      printf("found old\n");
      robot->retire();  // never freed: its worker may still look at it
      myTolus.erase(myTolus.begin() + (long)i);
      win->redraw();
    }
    layoutMap(this);

    for (int i = 0; i < icmpDiscovery.getNumberOfAnswers(); i++) {
      printf("more than one answer\n");
      bool known = false;
      for (Robot* robot : myTolus) {
        if (icmpDiscovery.compareIP(robot->getIP(), icmpDiscovery.getIP(i)) == 0) {
          printf("found new\n");
          known = true;
          break;
        }
      }
      if (known || myTolus.size() >= MAXKIB) continue;
      myTolus.push_back(new Robot(icmpDiscovery.getIDofIP(i), icmpDiscovery.getIP(i), this));
      win->redraw();
    }
  }
  icmpDiscovery.closeICMP();
  setCursor(this, FL_CURSOR_DEFAULT);
}
