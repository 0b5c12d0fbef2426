/*
 * Forks an Xvfb child that picks a free display number itself and writes it to a pipe; the parent
 * reads that number and sets DISPLAY to ":number". The child's pid sits in file-level state so
 * stopServer, registered with atexit, can terminate and reap it, then reset the pid so later calls
 * do nothing.
 */
#include "private_display.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t serverPid = -1;

void stopServer() {
  if (serverPid > 0) {
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
    serverPid = -1;
  }
}

// Reads the display number the server writes once it accepts connections.
bool readDisplayNumber(int fd, int* number) {
  char text[32] = {0};
  size_t used = 0;
  // Stops one byte short so the zero terminator survives; "7\n" yields 7.
  while (used < sizeof text - 1) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;  // no answer within 10 s
    ssize_t n = read(fd, text + used, 1);
    if (n <= 0) return false;
    if (text[used] == '\n') break;
    used++;
  }
  return sscanf(text, "%d", number) == 1;
}

}  // namespace

bool startPrivateDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test
    close(fds[0]);
    char fd[16];
    snprintf(fd, sizeof fd, "%d", fds[1]);
    FILE* quiet = freopen("/dev/null", "w", stdout);
    quiet = freopen("/dev/null", "w", stderr);
    (void)quiet;
    execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           "-ac", (char*)nullptr);
    // Reached only when execlp fails; _exit skips the parent's atexit handlers in the child.
    _exit(127);
  }
  // With the parent's write end closed, a server dying before writing gives end of file instead of
  // the full timeout.
  close(fds[1]);
  serverPid = pid;
  atexit(stopServer);
  int number = -1;
  bool ok = readDisplayNumber(fds[0], &number);
  close(fds[0]);
  if (!ok) {
    fprintf(stderr, "could not start a private Xvfb\n");
    stopServer();
    return false;
  }
  char display[16];
  snprintf(display, sizeof display, ":%d", number);
  setenv("DISPLAY", display, 1);
  return true;
}
