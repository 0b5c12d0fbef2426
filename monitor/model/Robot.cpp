// The robot record: its slot on the map, its panel, its link ticket and its
// worker.
#include "Robot.h"

#include <stdint.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "RobotListener.h"
#include "Worker.h"
#include "kibconsole.h"
#include "threads.h"

std::vector<Robot*> myTolus;

int Robot::roboCounter = 0;

namespace {
// Every record ever made. Records are never freed (a worker may still look
// at a removed one); keeping them listed says so to leak checkers.
std::vector<Robot*>& allRecords() {
  static std::vector<Robot*>* all = new std::vector<Robot*>;
  return *all;
}

void wakeWorker(void* robot) { static_cast<Robot*>(robot)->wake(); }
}  // namespace

Robot::Robot(int id, in_addr address, RobotWindow* window) : Robot(id, address, window, true) {}

Robot::Robot(int id, in_addr address, RobotWindow* window, bool startWorker)
    : x(0),
      y(0),
      phi(0),
      colorR(0),
      colorG(0),
      colorB(0),
      id(id),
      address(address),
      present(false),
      linked(false),
      console(nullptr),
      window(window),
      linkTicket(0),
      wakeFd(-1) {
  int n = roboCounter;
  if (window && n < MAXKIB) window->slotTaken(n, address);
  allRecords().push_back(this);
  console = new KibConsole(id);
  wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) perror("worker wake-up");  // the worker then checks at intervals
  console->setKeyNotifier(wakeWorker, this);
  printf("KibAddress: %p\n", (void*)console);
  roboCounter++;
  present = true;
  // The first robot makes this (the GUI) thread the display lock's owner
  // before any worker may take the lock.
  if (workerHooks().firstRecord) workerHooks().firstRecord();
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
    if (window && roboCounter < MAXKIB) window->slotFreed(roboCounter);
  }
  // Cleared first: a worker woken by forget() or wake() sees it at once.
  present = false;
  // Left open, the panel would look alive: its last content, and keys that
  // reach no one. It closes as the user's close does (the panel itself stays,
  // like the record); a robot found again gets a record and a panel anew.
  if (console) console->LCD->hide();
  if (linkTicket) RobotListener::process().forget(linkTicket);
  wake();
}

void Robot::wake() {
  uint64_t one = 1;
  if (wakeFd >= 0 && write(wakeFd, &one, sizeof one) < 0) {
    // Only a full counter fails, and then the worker is awake anyway.
  }
}

void Robot::takeWake() {
  uint64_t count;
  if (wakeFd >= 0 && read(wakeFd, &count, sizeof count) < 0) {
    // Nothing was signalled.
  }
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

void Robot::poseChanged() {
  if (window) window->poseChanged(this);
}

in_addr Robot::getIP() { return address; }
bool Robot::exists() { return present.load(); }
bool Robot::isLinked() { return linked.load(); }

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
