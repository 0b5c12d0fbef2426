// The map's slot widgets, and the main window's side of the robot records
// (RobotWindow): slots shown and emptied, the field view redrawn on a pose.
#include "RobotMap.h"

#include <arpa/inet.h>
#include <stdio.h>

#include "MainGui.h"
#include "Robot.h"

namespace {
void showSlot(MainGUI* gui, int n, in_addr address) {
  gui->robo[n]->show();
  gui->robo_line[n]->show();
  char text[INET_ADDRSTRLEN];
  if (inet_ntop(AF_INET, &address, text, sizeof(text))) {
    gui->robo_ip[n]->value(text);
  } else {
    printf("ipstring gleich NULL\n");
    gui->robo_ip[n]->value("");
  }
  gui->robo[n]->redraw();
  gui->robo_line[n]->redraw();
  gui->robo_ip[n]->redraw();
}

void emptySlot(MainGUI* gui, int n) {
  gui->robo[n]->hide();
  gui->robo_line[n]->hide();
  gui->robo_ip[n]->value("");
  gui->robo[n]->redraw();
  gui->robo_line[n]->redraw();
  gui->robo_ip[n]->redraw();
}
}  // namespace

void layoutMap(MainGUI* gui) {
  if (!gui) return;
  for (int n = 0; n < MAXKIB; n++) {
    if (n < (int)myTolus.size())
      showSlot(gui, n, myTolus[n]->address);
    else
      emptySlot(gui, n);
  }
  if (gui->map_group) gui->map_group->redraw();
}

void MainGUI::slotTaken(int n, in_addr address) {
  showSlot(this, n, address);
  if (view) view->redraw();
}

// The view draws the records there are: a removed robot's vehicle must go.
void MainGUI::slotFreed(int n) {
  emptySlot(this, n);
  if (view) view->redraw();
}

void MainGUI::poseChanged(Robot*) {
  if (view) view->redraw();
}
