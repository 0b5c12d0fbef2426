// toluCom, the worker thread that serves one robot's TCP link for as long as
// the robot is known: it applies the robot's display commands to its panel,
// logs every message and sends the panel's keys back.
#ifndef VIGILON_WORKER_H
#define VIGILON_WORKER_H

#include "vantix_types.h"

// What a worker needs of the window floor, which installs it when it makes
// its window (installWindowHooks). Until then a worker locks and logs nothing.
struct WorkerHooks {
  // The first record is made, on the GUI thread: the display lock becomes
  // that thread's from now on.
  void (*firstRecord)();
  // Held while a worker touches a panel or the log.
  void (*lockDisplay)();
  // Releases the lock; the GUI thread shows what changed with its next
  // frame.
  void (*unlockDisplay)();
  // The log line of a received message; data is the raw message from its
  // start byte on. Called without the display lock: the line shows with the
  // GUI thread's next frame.
  void (*logMessage)(BYTE type, BYTE to, BYTE from, int length, const BYTE* data);
};
void setWorkerHooks(const WorkerHooks& hooks);
const WorkerHooks& workerHooks();

// The worker of one robot; its argument is the Robot*.
void toluCom(void* robot);

// The key message for a key code: C6 01 07 00 00 02 0A key. Returns 8.
int keyMessage(BYTE key, unsigned char out[8]);

#endif
