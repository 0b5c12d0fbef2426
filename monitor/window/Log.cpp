// The message log: status lines and one decoded line per received message, in
// the main window's log browser, newest 300 kept.
#include "Log.h"

#include <stdio.h>

#include <FL/Fl_Browser.H>

#include "vantix_types.h"

Log& logDisplay = *new Log;

// A message line shows at most this many bytes of the message: the six header
// bytes and the first 14 payload bytes.
static const int kLoggedBytes = 20;

Log::Log() : logBrowser(0), columnWidths{70, 45, 45, 45, 0}, paused(0), pausedForWorkers(0) {}

void Log::setOutput(Fl_Browser* browser) {
  logBrowser = browser;
  // The browser keeps the pointer, which is why the widths live in the Log.
  logBrowser->column_widths(columnWidths);
}

void Log::pause(int on) {
  pausedForWorkers = on == 1 ? 1 : 0;
  if (on == 1) {
    paused = 1;
    printf("Pause\n");
  } else {
    paused = 0;
    printf("keine Pause\n");
  }
}

static const char* typeFormat(unsigned char type) {
  switch (type) {
    case OS: return "OS(%i)\t";
    case USER: return "USER(%i)\t";
    case SYNC: return "SYNC(%i)\t";
    default: return "other(%i)\t";
  }
}

int Log::formatMessageLine(char* out, unsigned char type, unsigned char to, unsigned char from,
                           int length, const unsigned char* data) {
  int pos = snprintf(out, kMaxLineLength, typeFormat(type), type);
  pos += snprintf(out + pos, kMaxLineLength - pos, "%i\t%i\t%i\t", to, from, length);
  // length + 6 computed in 64 bits: a length near INT_MAX must not wrap to a negative count.
  long long n = (long long)length + 6;
  if (n > kLoggedBytes) n = kLoggedBytes;
  for (long long i = 0; i < n; i++)
    pos += snprintf(out + pos, kMaxLineLength - pos, "%02x", data[i]);
  return pos;
}

void Log::addLine(const char* line) {
  if (!logBrowser) return;
  while (logBrowser->size() >= kMaxLines) logBrowser->remove(1);
  logBrowser->add(line);
}

void Log::print(const char* text) {
  bool owned = mutex.tryLock();
  if (owned) {
    addLine(text ? text : "");
  }
  if (!paused && logBrowser) logBrowser->bottomline(logBrowser->size());
  printf("%d\n", paused);
  if (owned) mutex.unlock();
}

void Log::print(unsigned char type, unsigned char to, unsigned char from, int length,
                const unsigned char* data) {
  bool owned = mutex.tryLock();
  if (owned) {
    char line[kMaxLineLength];
    formatMessageLine(line, type, to, from, length, data);
    addLine(line);
  }
  if (!paused && logBrowser) logBrowser->bottomline(logBrowser->size());
  printf("%d\n", paused);
  if (owned) mutex.unlock();
}

void Log::queueLine(const char* line) {
  {
    std::lock_guard<std::mutex> g(queueMutex);
    // Older lines would leave the browser before it shows them.
    if (pending.size() >= kMaxLines) pending.pop_front();
    pending.emplace_back(line);
  }
  printf("%d\n", pausedForWorkers.load());
}

void Log::queue(const char* text) { queueLine(text ? text : ""); }

void Log::queue(unsigned char type, unsigned char to, unsigned char from, int length,
                const unsigned char* data) {
  char line[kMaxLineLength];
  formatMessageLine(line, type, to, from, length, data);
  queueLine(line);
}

bool Log::addQueued() {
  if (!logBrowser) return true;  // no browser: the lines wait for none
  if (!mutex.tryLock()) return false;
  std::deque<std::string> lines;
  {
    std::lock_guard<std::mutex> g(queueMutex);
    lines.swap(pending);
  }
  for (const std::string& line : lines) addLine(line.c_str());
  if (!lines.empty() && !paused) logBrowser->bottomline(logBrowser->size());
  mutex.unlock();
  return true;
}
