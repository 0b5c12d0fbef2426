#include "WindowHooks.h"

#include <FL/Fl.H>

#include "LinkLog.h"
#include "Log.h"
#include "Worker.h"

namespace {
void firstRecord() {
  // Once per process: this thread keeps the toolkit lock it takes here, and
  // the toolkit releases it only while it waits for events.
  static bool taken = false;
  if (taken) return;
  Fl::lock();
  taken = true;
}

void lockDisplay() { Fl::lock(); }

void unlockDisplay() {
  Fl::unlock();
  Fl::awake();
}

void logMessage(BYTE type, BYTE to, BYTE from, int length, const BYTE* data) {
  logDisplay.print(type, to, from, length, data);
}

// The log browser is a toolkit widget: a worker touches it only under the
// toolkit lock, then wakes the GUI thread to show the line.
void logFromWorker(const char* text) {
  lockDisplay();
  logDisplay.print(text);
  unlockDisplay();
}

void logOnGuiThread(const char* text) { logDisplay.print(text); }
}  // namespace

void installWindowHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  setWorkerHooks(WorkerHooks{firstRecord, lockDisplay, unlockDisplay, logMessage});
  setLinkLogWriters(logFromWorker, logOnGuiThread);
}
