/*
 * Starts a program as a child process with its standard input, output and error on pipes, and lets
 * a test read that output as lines. poll gathers bytes into lines_. waitFor scans lines_ from
 * scanned_ onward, so each matching line is returned only once. wait and stop reap the process and
 * set pid_ to -1, which lets the destructor's stop return at once.
 */
#include "child.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int inPipe[2], outPipe[2];
  // If a pipe cannot be made, no process starts and in_ and out_ stay -1, so send writes nothing
  // and poll returns no lines.
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0) return;
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Never outlive the test, however it ends (ctest's SIGTERM or SIGINT, a
    // crash): the kernel sends SIGTERM when the starting thread is gone.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // it was gone before the line above
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(outPipe[1], 2);
    close(inPipe[1]);
    close(outPipe[0]);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  in_ = inPipe[1];
  out_ = outPipe[0];
  // Non-blocking, so the read loop in poll ends with an error once the pipe is drained, instead of
  // waiting for more output.
  fcntl(out_, F_SETFL, O_NONBLOCK);
  fcntl(in_, F_SETFD, FD_CLOEXEC);
  fcntl(out_, F_SETFD, FD_CLOEXEC);
}

Child::~Child() {
  stop();
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

const std::vector<std::string>& Child::poll(int ms) {
  struct pollfd p = {out_, POLLIN, 0};
  if (out_ >= 0 && ::poll(&p, 1, ms) > 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(out_, buf, sizeof buf)) > 0) {
      partial_.append(buf, static_cast<size_t>(n));
      size_t nl;
      // A line ends only at a newline; the rest waits in partial_, so output with no final newline
      // never becomes a line.
      while ((nl = partial_.find('\n')) != std::string::npos) {
        lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
      }
    }
  }
  return lines_;
}

std::string Child::waitFor(const std::string& text, int timeoutMs,
                           const std::function<void()>& idle) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // With an idle callback, poll does not block, so idle runs often; without one, each round
    // waits up to 20 ms.
    poll(idle ? 0 : 20);
    for (; scanned_ < lines_.size(); scanned_++)
      if (lines_[scanned_].find(text) != std::string::npos) return lines_[scanned_++];
    if (std::chrono::steady_clock::now() > end) return "";
    if (idle) idle();
  }
}

void Child::send(const std::string& line) {
  std::string l = line + "\n";
  if (in_ >= 0 && write(in_, l.data(), l.size()) < 0) {
  }
}

int Child::wait(int ms) {
  // Checks every 10 ms and once more after ms has passed: for ms 25 it checks at 0, 10, 20 and 30
  // ms.
  for (int waited = 0; pid_ > 0; waited += 10) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    if (waited >= ms) break;
    usleep(10000);
  }
  return -1;
}

void Child::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; i++) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string Child::dump() const {
  std::string s;
  for (const std::string& l : lines_) s += "  | " + l + "\n";
  return s;
}
