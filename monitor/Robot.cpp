// The robot record, its place on the map, and its worker thread.
#include "Robot.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include <FL/Fl.H>

#include "Log.h"
#include "MainGui.h"
#include "Network.h"
#include "kibconsole.h"
#include "message.h"
#include "threads.h"

std::vector<Robot*> myTolus;

int Robot::roboCounter = 0;

// ============================================================================
// Map slots
// ============================================================================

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

bool g_lockEnabled = false;

// Every record ever made. Records are never freed (a worker may still look
// at a removed one); keeping them listed says so to leak checkers.
std::vector<Robot*>& allRecords() {
  static std::vector<Robot*>* all = new std::vector<Robot*>;
  return *all;
}
}  // namespace

void Robot::layoutMap(MainGUI* gui) {
  if (!gui) return;
  for (int n = 0; n < MAXKIB; n++) {
    if (n < (int)myTolus.size())
      showSlot(gui, n, myTolus[n]->address);
    else
      emptySlot(gui, n);
  }
  if (gui->map_group) gui->map_group->redraw();
}

// ============================================================================
// Record
// ============================================================================

Robot::Robot(int id, in_addr address, MainGUI* gui) : Robot(id, address, gui, true) {}

Robot::Robot(int id, in_addr address, MainGUI* gui, bool startWorker)
    : x(0),
      y(0),
      phi(0),
      colorR(0),
      colorG(0),
      colorB(0),
      id(id),
      address(address),
      present(false),
      console(nullptr),
      mainGui(gui),
      linkTicket(0) {
  int n = roboCounter;
  if (gui && n < MAXKIB) {
    showSlot(gui, n, address);
    if (gui->view) gui->view->redraw();
  }
  allRecords().push_back(this);
  console = new KibConsole(id);
  printf("KibAddress: %p\n", (void*)console);
  roboCounter++;
  present = true;
  // The first robot makes this (the GUI) thread the toolkit's main thread
  // before any worker may take the lock.
  if (!g_lockEnabled) {
    Fl::lock();
    g_lockEnabled = true;
  }
  if (startWorker) {
    // Expected before the worker starts, so no early connection is refused.
    linkTicket = RobotListener::process().expect(address);
    if (_beginthread(toluCom, 0, this) == (uintptr_t)-1)
      printf("worker of robot %d could not be started\n", id);
  }
}

Robot::~Robot() { retire(); }

void Robot::retire() {
  if (!present.load()) return;
  if (roboCounter > 0) {
    roboCounter--;
    if (mainGui && roboCounter < MAXKIB) emptySlot(mainGui, roboCounter);
  }
  if (linkTicket) RobotListener::process().forget(linkTicket);
  present = false;
}

void Robot::setPos(float nx, float ny, float nphi) {
  x = nx;
  y = ny;
  phi = nphi;
}

void Robot::getPos(PositionType* pos) {
  pos->x = x;
  pos->y = y;
  pos->phi = phi;
}

in_addr Robot::getIP() { return address; }
bool Robot::exists() { return present.load(); }

void Robot::setColor(int r, int g, int b) {
  colorR = r;
  colorG = g;
  colorB = b;
}
void Robot::getColor() {}
void Robot::setRoboCounter(int n) { roboCounter = n; }
int Robot::getRoboCounter() { return roboCounter; }
void Robot::setID(int nid) { id = nid; }
int Robot::getID() { return id; }
void Robot::setIP(in_addr a) { address = a; }

int keyMessage(BYTE key, unsigned char out[8]) {
  unsigned char payload[2] = {CODEKeyPressed, key};
  Message m;
  // The robots expect 7 in the to field, whatever their id.
  return m.sendMSG(OS, 7, PCID, 2, payload, out);
}

// ============================================================================
// Worker
// ============================================================================

namespace {

void printHex20(const BYTE* p) {
  for (int i = 0; i < 20; i++) printf("%x ", p[i]);
  printf("\n");
}

// Serves one connection until the robot is removed, the link is lost, or
// the robot has connected anew.
void serveLink(Robot* robot, NetworkServer& server, Message& msg) {
  unsigned char out[8];
  while (robot->exists()) {
    int n = server.dataFromClient();
    if (n == LINK_CLOSED) return;
    if (n > 0) {
      memcpy(msg.rawCopy, server.getBuffer(), TCPMSGMAXLEN);
      printHex20(msg.rawCopy);
      printHex20(server.getBuffer());
      msg.setHeader();
      Fl::lock();
      logDisplay.print(msg.type, msg.to, msg.from, msg.length, msg.rawCopy);
      Fl::unlock();
      Fl::awake();
      switch (msg.type) {
        case OS:
          Fl::lock();
          msg.processOSMSG(robot);
          Fl::unlock();
          Fl::awake();
          printf("OS\n");
          break;
        case USER: break;
        case SYNC: printf("SYNC\n"); break;
        default: printf("msgtype error"); break;
      }
    }
    int key = robot->console->KEY_Read();
    if (key != 0) {
      printf("nach\n");
      keyMessage((BYTE)key, out);
      server.dataToClient((char*)out, 8);
    }
    if (server.robotReconnected()) {
      // The robot started a new connection: the old one is dead to it.
      printf("robot %d connected again\n", robot->id);
      return;
    }
  }
}

}  // namespace

void toluCom(void* arg) {
  Robot* robot = static_cast<Robot*>(arg);
  NetworkServer server(robot->linkTicket);
  Message msg;
  printf("localRoboKib address: %p\n", (void*)robot->console);
  printf("thread startet\n");
  // The port may be held by another program: try again until it is free or
  // the robot is gone.
  while (server.initSocket() != 0) {
    if (!robot->exists()) break;
    Sleep(1000);
  }
  while (robot->exists()) {
    if (server.connectToClient(&robot->present) != LINK_CONNECTED) continue;
    printf("connected\n");
    serveLink(robot, server, msg);
    server.closeClient();
  }
  server.closeAll();
  printf("worker of robot %d ended\n", robot->id);
}
