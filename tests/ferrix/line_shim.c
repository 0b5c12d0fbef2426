/* Test shim, loaded with LD_PRELOAD into ferrix: gives a pseudo-terminal the
 * RTS and DTR lines it lacks and records, with monotonic time stamps, every
 * line change, speed change and write on the port into the file named by
 * LINE_SHIM_LOG. One event per line:
 *   <microseconds> LINES <+|-><RTS|DTR|RTS,DTR>
 *   <microseconds> SPEED <baud> <crtscts 0|1>
 *   <microseconds> WRITE <hex bytes>
 *
 * A UART's driver reports through TIOCOUTQ the bytes it still holds for
 * sending, and a flush of the output drops them. A pty keeps no such count
 * and reports 0, yet a flush of its output drops what its far end holds
 * beyond what the far end's reader has taken in (which stays readable). With
 * LINE_SHIM_PEER_FD naming that far end (the test's master, passed down, and
 * not read while ferrix runs), TIOCOUTQ on the port reports those bytes as a
 * UART reports its queue: the bytes written, less those a flush dropped, less
 * those the far end can read.
 *
 * With LINE_SHIM_STOP naming an event ("LINES -DTR"), ferrix stops itself
 * (SIGSTOP) right after logging it: a test can act at that exact step and
 * then let it go on with SIGCONT.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static int log_fd = -2;
static int peer_fd = -2;
static long long port_written, port_dropped;
static ssize_t (*real_write)(int, const void *, size_t);
static int (*real_ioctl)(int, unsigned long, ...);
static int (*real_tcsetattr)(int, int, const struct termios *);
static int (*real_tcflush)(int, int);

static void resolve(void) {
  if (!real_write) real_write = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  if (!real_ioctl) real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  if (!real_tcsetattr)
    real_tcsetattr = (int (*)(int, int, const struct termios *))dlsym(RTLD_NEXT, "tcsetattr");
  if (!real_tcflush) real_tcflush = (int (*)(int, int))dlsym(RTLD_NEXT, "tcflush");
  if (log_fd == -2) {
    const char *path = getenv("LINE_SHIM_LOG");
    log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (peer_fd == -2) {
    const char *peer = getenv("LINE_SHIM_PEER_FD");
    peer_fd = peer ? atoi(peer) : -1;
  }
}

static int is_port(int fd) {
  int saved = errno;
  int r = fd > 2 && fd != peer_fd && isatty(fd);
  errno = saved;
  return r;
}

static void record(const char *fmt, ...) {
  if (log_fd < 0) return;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  char line[512];
  int n =
      snprintf(line, sizeof line, "%lld ", (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000);
  const char *event = line + n;
  va_list ap;
  va_start(ap, fmt);
  n += vsnprintf(line + n, sizeof line - (size_t)n - 1, fmt, ap);
  va_end(ap);
  if (n > (int)sizeof line - 2) n = (int)sizeof line - 2;
  line[n] = '\0';
  const char *stop = getenv("LINE_SHIM_STOP");
  int stop_here = stop && strcmp(event, stop) == 0;
  line[n++] = '\n';
  real_write(log_fd, line, (size_t)n);
  if (stop_here) raise(SIGSTOP);
}

static const char *line_names(int bits) {
  if ((bits & TIOCM_RTS) && (bits & TIOCM_DTR)) return "RTS,DTR";
  if (bits & TIOCM_RTS) return "RTS";
  if (bits & TIOCM_DTR) return "DTR";
  return "none";
}

static int lines_state = TIOCM_RTS | TIOCM_DTR;

/* The bytes written to the port that the far end holds unreadable. */
static int held_for_peer(void) {
  int readable = 0;
  if (real_ioctl(peer_fd, FIONREAD, &readable) < 0) readable = 0;
  long long held = port_written - port_dropped - readable;
  return held > 0 ? (int)held : 0;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  resolve();
  if (is_port(fd)) {
    int *bits = (int *)arg;
    switch (request) {
      case TIOCMBIS:
        lines_state |= *bits;
        record("LINES +%s", line_names(*bits));
        return 0;
      case TIOCMBIC:
        lines_state &= ~*bits;
        record("LINES -%s", line_names(*bits));
        return 0;
      case TIOCMGET: *bits = lines_state; return 0;
      case TIOCMSET:
        lines_state = *bits;
        record("LINES =%s", line_names(*bits));
        return 0;
      case TIOCOUTQ:
        if (peer_fd < 0) break;
        *bits = held_for_peer();
        return 0;
      default: break;
    }
  }
  return real_ioctl(fd, request, arg);
}

static long baud_of(speed_t s) {
  switch (s) {
    case B2400: return 2400;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return -1;
  }
}

int tcsetattr(int fd, int when, const struct termios *t) {
  resolve();
  int r = real_tcsetattr(fd, when, t);
  if (r == 0 && is_port(fd))
    record("SPEED %ld %d", baud_of(cfgetospeed(t)), (t->c_cflag & CRTSCTS) ? 1 : 0);
  return r;
}

int tcflush(int fd, int queue) {
  resolve();
  if (peer_fd >= 0 && is_port(fd) && (queue == TCOFLUSH || queue == TCIOFLUSH))
    port_dropped += held_for_peer();
  return real_tcflush(fd, queue);
}

ssize_t write(int fd, const void *buf, size_t count) {
  resolve();
  ssize_t r = real_write(fd, buf, count);
  if (r > 0 && is_port(fd)) {
    port_written += r;
    char hex[3 * 64 + 1];
    size_t n = (size_t)r < 64 ? (size_t)r : 64;
    for (size_t i = 0; i < n; ++i) sprintf(hex + 3 * i, "%02x ", ((const unsigned char *)buf)[i]);
    hex[n ? 3 * n - 1 : 0] = '\0';
    record("WRITE %s", hex);
  }
  return r;
}
