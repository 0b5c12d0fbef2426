#include "WindowHooks.h"

#include <FL/Fl.H>

#include <atomic>
#include <chrono>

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
void askFrame();

// What workers change is drawn at most once per frame of the screen: a
// worker only marks widgets for redrawing, and the first change after a
// frame asks the GUI thread for the next one. The toolkit draws every marked
// widget when the GUI thread goes back to waiting, so a robot sending
// thousands of messages a second costs a redraw 60 times a second, not one
// per message.
const double kFrameSeconds = 1.0 / 60;
std::atomic<bool> g_framePending{false};
double g_lastFrame = 0;  // GUI thread

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// GUI thread: the frame is drawn as this returns, and later changes ask for
// the next one.
void frameDue(void*) {
  bool added = logDisplay.addQueued();
  g_lastFrame = seconds();
  g_framePending = false;
  if (!added) askFrame();  // the log was busy: its lines go with the next frame
}

// GUI thread: a change waits for its frame's time.
void frameAsked(void*) {
  double wait = g_lastFrame + kFrameSeconds - seconds();
  if (wait > 0)
    Fl::add_timeout(wait, frameDue);
  else
    frameDue(nullptr);
}

void askFrame() {
  if (!g_framePending.exchange(true)) Fl::awake(frameAsked, nullptr);
}

void unlockDisplay() {
  Fl::unlock();
  askFrame();
}

// The log browser is a toolkit widget: a worker's line waits in the log's
// queue for the GUI thread's next frame.
void logMessage(BYTE type, BYTE to, BYTE from, int length, const BYTE* data) {
  logDisplay.queue(type, to, from, length, data);
  askFrame();
}

void logFromWorker(const char* text) {
  logDisplay.queue(text);
  askFrame();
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
