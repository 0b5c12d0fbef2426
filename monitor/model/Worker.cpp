// The worker of one robot and the key message it sends.
#include "Worker.h"

#include <stdio.h>
#include <string.h>

#include "NetworkServer.h"
#include "Robot.h"
#include "message.h"
#include "threads.h"

namespace {
WorkerHooks g_hooks = {nullptr, nullptr, nullptr, nullptr};

void lockDisplay() {
  if (g_hooks.lockDisplay) g_hooks.lockDisplay();
}

void unlockDisplay() {
  if (g_hooks.unlockDisplay) g_hooks.unlockDisplay();
}
}  // namespace

void setWorkerHooks(const WorkerHooks& hooks) { g_hooks = hooks; }
const WorkerHooks& workerHooks() { return g_hooks; }

int keyMessage(BYTE key, unsigned char out[8]) {
  unsigned char payload[2] = {CODEKeyPressed, key};
  Message m;
  // The robots expect 7 in the to field, whatever their id.
  return m.sendMSG(OS, 7, PCID, 2, payload, out);
}

namespace {

// The first 20 bytes as "%x " each, written as one line: a robot streaming
// pictures makes thousands of these a second.
void printHex20(const BYTE* p) {
  static const char digits[] = "0123456789abcdef";
  char line[20 * 3 + 2];
  int n = 0;
  for (int i = 0; i < 20; i++) {
    if (p[i] >= 16) line[n++] = digits[p[i] >> 4];
    line[n++] = digits[p[i] & 15];
    line[n++] = ' ';
  }
  line[n++] = '\n';
  fwrite(line, 1, n, stdout);
}

// How long an idle worker sleeps before it looks whether its robot has
// connected anew; keys and the robot's removal wake it at once.
const int kLinkCheckMs = 200;

// One message from the link, if the wait saw data: logged, then carried out.
// False when the link is lost.
bool takeMessage(Robot* robot, NetworkServer& server, Message& msg) {
  int n = server.dataFromClient();
  if (n == LINK_CLOSED) return false;
  if (n <= 0) return true;
  memcpy(msg.rawCopy, server.getBuffer(), TCPMSGMAXLEN);
  printHex20(msg.rawCopy);
  printHex20(server.getBuffer());
  msg.setHeader();
  if (g_hooks.logMessage) g_hooks.logMessage(msg.type, msg.to, msg.from, msg.length, msg.rawCopy);
  switch (msg.type) {
    case OS:
      lockDisplay();
      msg.processOSMSG(robot);
      unlockDisplay();
      printf("OS\n");
      break;
    case USER: break;
    case SYNC: printf("SYNC\n"); break;
    default: printf("msgtype error\n"); break;
  }
  return true;
}

// Serves one connection until the robot is removed, the link is lost, or
// the robot has connected anew. The worker sleeps until its link has data or
// its panel has a key; a whole message is carried out before the key is
// looked at.
void serveLink(Robot* robot, NetworkServer& server, Message& msg) {
  unsigned char out[8];
  while (robot->exists()) {
    int seen = server.waitForData(robot->wakeFd, kLinkCheckMs);
    // Cleared before the key is read: a key stored after this wakes the
    // next wait.
    if (seen > 0 && (seen & LINK_WOKEN)) robot->takeWake();
    if (seen > 0 && (seen & LINK_DATA) && !takeMessage(robot, server, msg)) return;
    if (seen < 0) Sleep(kLinkCheckMs);  // a failing wait must not spin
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
    robot->linked = true;
    serveLink(robot, server, msg);
    robot->linked = false;
    server.closeClient();
  }
  server.closeAll();
  printf("worker of robot %d ended\n", robot->id);
}
