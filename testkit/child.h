// A child process for tests: its standard input is ours to write, its output
// lines are collected and can be waited for. It ends with the thread that
// started it, however that ends (SIGTERM when the thread is gone), so start
// it from a thread that lives as long as the child is needed.
#ifndef VX_TEST_CHILD_H
#define VX_TEST_CHILD_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  ~Child();
  // Reads what has arrived (waiting at most ms) and returns the lines so far.
  const std::vector<std::string>& poll(int ms = 0);
  // Waits until a line containing text arrives; returns it, or "" after timeoutMs.
  // While waiting, idle() runs between reads (e.g. to keep a window alive).
  std::string waitFor(const std::string& text, int timeoutMs,
                      const std::function<void()>& idle = nullptr);
  void send(const std::string& line);
  // Waits up to ms for the child to end by itself: its wait status, or -1
  // while it still runs.
  int wait(int ms);
  void stop();  // SIGTERM, then SIGKILL after a second
  std::string dump() const;

 private:
  int pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  size_t scanned_ = 0;
};

#endif
