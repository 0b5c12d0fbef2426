// Vigilon's message log: one line per message a robot sent and the status lines
// of discovery and the robot links, shown in the main window's log browser.
#ifndef VIGILON_LOG_H
#define VIGILON_LOG_H

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

class Fl_Browser;

// Guards the log browser against a second writer. A line whose writer finds it
// busy is dropped rather than waited for: a worker must never stall on the log.
// It belongs to this process only, so another Vigilon never makes us drop lines.
class LogMutex {
 public:
  bool tryLock() { return m.try_lock(); }
  void lock() { m.lock(); }
  void unlock() { m.unlock(); }

 private:
  std::mutex m;
};

class Log {
 public:
  // The newest lines kept; the oldest goes before one more is added.
  enum { kMaxLines = 300 };
  // Longest message line: "other(255)\t255\t255\t-2147483648\t" + 40 hex digits.
  enum { kMaxLineLength = 96 };

  Fl_Browser* logBrowser;
  int columnWidths[5];  // type, to, from, length, then 0: the hex bytes take the rest
  LogMutex mutex;
  int paused;  // 1 while "Pause" is ticked: new lines do not scroll the browser

  Log();
  void setOutput(Fl_Browser* browser);
  void pause(int on);
  // A status line, e.g. "TimeOut\n".
  void print(const char* text);
  // One received message: data is the raw message from its start byte on.
  void print(unsigned char type, unsigned char to, unsigned char from, int length,
             const unsigned char* data);

  // The same two lines from a worker thread: formatted at once, added to the
  // browser by the GUI thread (addQueued) with its next frame, so thousands
  // of messages a second cost one browser update per frame. A worker never
  // waits for the browser.
  void queue(const char* text);
  void queue(unsigned char type, unsigned char to, unsigned char from, int length,
             const unsigned char* data);
  // GUI thread: adds the queued lines in their order. While the log is busy
  // they wait for the next call: returns false then.
  bool addQueued();

  // Writes the message line of print() into out (at least kMaxLineLength bytes).
  static int formatMessageLine(char* out, unsigned char type, unsigned char to, unsigned char from,
                               int length, const unsigned char* data);

 private:
  void addLine(const char* line);
  void queueLine(const char* line);

  std::mutex queueMutex;              // pending only
  std::deque<std::string> pending;    // the newest kMaxLines lines from workers
  std::atomic<int> pausedForWorkers;  // paused, as workers print it
};

// The process's log. It is never destroyed: quitting calls exit() while the
// workers still run, and a worker may be queueing a line as the exit handlers
// run.
extern Log& logDisplay;

#endif
