#include "interrupt.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

volatile sig_atomic_t g_interrupted = 0;
bool g_active = false;
sigset_t g_old_mask;
sigset_t g_wait_mask;
sigset_t g_ours;  // the signals whose handler is on_interrupt
struct sigaction g_previous[kCount];

void on_interrupt(int) { g_interrupted = 1; }

}  // namespace

void interrupt_begin() {
  g_interrupted = 0;
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kSignals) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &g_old_mask);
  g_wait_mask = g_old_mask;
  sigemptyset(&g_ours);
  // No SA_RESTART: a wait that a signal cuts short returns, and the
  // transfer looks at the flag. A signal ignored at start (nohup) stays so.
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kCount; ++i) {
    sigaction(kSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &action, nullptr);
    sigdelset(&g_wait_mask, kSignals[i]);
    sigaddset(&g_ours, kSignals[i]);
  }
  g_active = true;
}

void interrupt_end() {
  if (!g_active) return;
  // The mask first, while the handler is still in place: a signal held
  // back since the last wait only sets the flag instead of killing ferrix
  // between the transfer's end and its clean-up.
  sigprocmask(SIG_SETMASK, &g_old_mask, nullptr);
  for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_active = false;
}

bool interrupted() {
  if (g_interrupted) return true;
  if (!g_active) return false;
  // A wait whose port is ready at once returns without letting a held
  // signal in, so a steady stream would keep one waiting: look for it.
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int sig : kSignals)
    if (sigismember(&pending, sig) && sigismember(&g_ours, sig)) return true;
  return false;
}

const sigset_t *interrupt_wait_mask() { return g_active ? &g_wait_mask : nullptr; }
