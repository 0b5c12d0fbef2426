/*
 * Turns SIGINT, SIGTERM and SIGHUP into a flag plus a byte written into a non-blocking pipe whose
 * read end the transfer's waits can poll. interrupt_begin clears the flag, makes the pipe and
 * installs the handler, remembering each previous action; interrupt_end restores those actions and
 * closes the pipe, and does nothing unless interrupt_begin ran first.
 */
#include "interrupt.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

volatile sig_atomic_t g_interrupted = 0;
int g_wake[2] = {-1, -1};  // the pipe that wakes the transfer's waits
bool g_active = false;
struct sigaction g_previous[kCount];

void on_interrupt(int) {
  // errno is saved and put back because the write may change it under the code the signal
  // interrupted.
  int saved = errno;
  g_interrupted = 1;
  if (g_wake[1] >= 0) {
    ssize_t n = write(g_wake[1], "", 1);  // a full pipe is awake already
    (void)n;
  }
  errno = saved;
}

}  // namespace

void interrupt_begin() {
  g_interrupted = 0;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  // A signal ignored at start (nohup) stays ignored.
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kCount; ++i) {
    sigaction(kSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
  }
  g_active = true;
}

void interrupt_end() {
  if (!g_active) return;
  for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  for (int &fd : g_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  g_active = false;
}

bool interrupted() { return g_interrupted != 0; }

int interrupt_fd() { return g_wake[0]; }
