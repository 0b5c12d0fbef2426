#include "console_keys.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool g_is_tty = false;
bool g_input_gone = false;  // end of input or a closed descriptor: no key can come
volatile sig_atomic_t g_saved = 0;
struct termios g_saved_termios;

void restore_terminal() {
  if (g_saved) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    g_saved = 0;
  }
}

void on_signal(int sig) {
  restore_terminal();  // tcsetattr is async-signal-safe
  signal(sig, SIG_DFL);
  raise(sig);
}

// A background job that changed or read its terminal would be stopped
// (SIGTTOU, SIGTTIN). A terminal that is not ours to control has no
// foreground group for us and counts as foreground.
bool in_background() {
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground > 0 && foreground != getpgrp();
}

// Single-key mode for the terminal, set only while in the foreground.
void enter_key_mode() {
  if (g_saved || in_background()) return;
  if (tcgetattr(STDIN_FILENO, &g_saved_termios) < 0) return;
  static bool hooks = false;
  if (!hooks) {
    hooks = true;
    atexit(restore_terminal);
    // SIGINT, SIGTERM and SIGHUP end the transfer itself (interrupt.h),
    // which then restores the terminal; SIGQUIT still ends ferrix at once.
    signal(SIGQUIT, on_signal);
  }
  struct termios t = g_saved_termios;
  t.c_lflag &= ~(ICANON | ECHO);  // keys one at a time, not echoed; Ctrl-C still ends the run
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  g_saved = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &t) < 0) g_saved = 0;
}

}  // namespace

void key_input_begin() {
  g_input_gone = false;
  g_is_tty = isatty(STDIN_FILENO);
  if (g_is_tty) enter_key_mode();
}

void key_input_end() { restore_terminal(); }

int key_pressed() {
  if (g_input_gone) return 0;
  if (g_is_tty) {
    // In the background no key reaches ferrix; brought to the foreground,
    // it takes keys again.
    if (in_background()) return 0;
    enter_key_mode();
  }
  struct pollfd p = {STDIN_FILENO, POLLIN, 0};
  int r = poll(&p, 1, 0);
  if (r <= 0) return 0;
  if (p.revents & POLLNVAL) {
    g_input_gone = true;
    return 0;
  }
  unsigned char key;
  ssize_t n;
  do {
    n = read(STDIN_FILENO, &key, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) return 1;
  if (n < 0 && errno == EAGAIN) return 0;
  g_input_gone = true;  // end of input (or a failed read) is never a key
  return 0;
}
