#include "LinkLog.h"

#include <atomic>

namespace {
// Set once by the window floor, read by any worker.
std::atomic<LinkLogWriter> g_fromWorker{nullptr};
std::atomic<LinkLogWriter> g_onLogThread{nullptr};
}  // namespace

void setLinkLogWriters(LinkLogWriter fromWorker, LinkLogWriter onLogThread) {
  g_fromWorker = fromWorker;
  g_onLogThread = onLogThread;
}

void linkLog(const char* text) {
  LinkLogWriter w = g_fromWorker.load();
  if (w) w(text);
}

void linkStatus(const char* text) {
  LinkLogWriter w = g_onLogThread.load();
  if (w) w(text);
}
