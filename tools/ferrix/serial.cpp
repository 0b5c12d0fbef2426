#include "serial.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "interrupt.h"
#include "options.h"

namespace {

bool speed_of(long baud, speed_t *speed) {
  switch (baud) {
    case 2400: *speed = B2400; return true;
    case 9600: *speed = B9600; return true;
    case 19200: *speed = B19200; return true;
    case 38400: *speed = B38400; return true;
    case 57600: *speed = B57600; return true;
    case 115200: *speed = B115200; return true;
    default: return false;
  }
}

// One modem-line change; a line that cannot be changed reports -1.
int change_line(int fd, unsigned long request, int bit) {
  int r;
  do {
    r = ioctl(fd, request, &bit);
  } while (r < 0 && errno == EINTR);
  return r;
}

int change_lines(SerialPort *port, int selector, unsigned long request) {
  int failed = 0;
  if ((selector & LINE_RTS) && change_line(port->fd, request, TIOCM_RTS) < 0) failed = 1;
  if ((selector & LINE_DTR) && change_line(port->fd, request, TIOCM_DTR) < 0) failed = 1;
  if (failed) fprintf(stderr, "Could not access RTS/DTR lines\n");
  return failed;
}

// Waits for the port like poll(), and for an interrupt beside it (fd -1:
// for the interrupt alone). Returns poll's result for the port, or -2 once
// the run is interrupted.
int wait_port(int fd, short events, int timeout_ms, short *revents) {
  struct pollfd p[2] = {{fd, events, 0}, {interrupt_fd(), POLLIN, 0}};
  for (;;) {
    if (interrupted()) return -2;
    int r = poll(p, 2, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0 && p[1].revents) return -2;
    *revents = p[0].revents;
    return r;
  }
}

}  // namespace

int open_serial(const std::string &name, SerialPort *port) {
  std::string path = device_path(name);
  // O_NONBLOCK only for the open itself: a real port without CLOCAL would
  // otherwise wait there for carrier.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "Could not open device %s\n", name.c_str());
    return 1;
  }
  // The port is ours alone: an advisory lock keeps a second ferrix (even one
  // run by root, which TIOCEXCL does not stop) off it, TIOCEXCL keeps
  // other non-root openers away.
  if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
    close(fd);
    fprintf(stderr, "Could not open device %s\n", name.c_str());
    return 1;
  }
  (void)ioctl(fd, TIOCEXCL);
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    close(fd);
    fprintf(stderr, "Could not open device %s\n", name.c_str());
    return 1;
  }
  port->fd = fd;
  port->read_timeout_ms = 0;
  port->saved = tcgetattr(fd, &port->before) == 0;
  return 0;
}

int configure_serial(SerialPort *port, long baud, bool handshake) {
  speed_t speed;
  if (!speed_of(baud, &speed)) {
    fprintf(stderr, "Illegal baud rate (%ld)\n", baud);
    return 1;
  }
  struct termios t;
  if (tcgetattr(port->fd, &t) < 0) {
    fprintf(stderr, "Serial initialization failed\n");
    return 1;
  }
  // Raw bytes both ways: no input translation, parity marking or XON/XOFF,
  // no output processing, no line discipline.
  t.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  if (handshake) t.c_cflag |= CRTSCTS;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  // TCSADRAIN: a byte still queued at the old speed (the IRmate code) goes
  // out at that speed before the change.
  if (tcsetattr(port->fd, TCSADRAIN, &t) < 0) {
    fprintf(stderr, "Serial initialization failed\n");
    return 1;
  }
  // tcsetattr succeeds when any part was taken; check that the parts that
  // matter were.
  struct termios check;
  if (tcgetattr(port->fd, &check) < 0 || cfgetospeed(&check) != speed ||
      (check.c_cflag & CSIZE) != CS8 || (check.c_cflag & PARENB) ||
      ((check.c_cflag & CRTSCTS) != 0) != handshake) {
    fprintf(stderr, "Serial initialization failed\n");
    return 1;
  }
  // RTS and DTR are held on. A port without modem lines (a pseudo-terminal)
  // has nothing to hold, which is no failure here.
  int lines = TIOCM_RTS | TIOCM_DTR;
  if (ioctl(port->fd, TIOCMBIS, &lines) < 0 && errno != ENOTTY && errno != EINVAL) {
    fprintf(stderr, "Serial initialization failed\n");
    return 1;
  }
  return 0;
}

int set_read_timeout(SerialPort *port, int seconds) {
  // The time-out is kept here and applied by poll() in serial_read_byte, so
  // that a hung-up port shows as such instead of as an endless time-out.
  struct termios t;
  if (tcgetattr(port->fd, &t) < 0 || seconds < 0 || seconds > 86400) {
    fprintf(stderr, "Serial timeout could not be set\n");
    return 1;
  }
  port->read_timeout_ms = seconds * 1000;
  return 0;
}

int serial_write_byte(SerialPort *port, unsigned char byte) {
  // A write into a full queue (CTS held off) blocks; the wait for room
  // comes first, so that an interrupt just before it still ends it.
  short revents = 0;
  int r = wait_port(port->fd, POLLOUT, -1, &revents);
  if (r == -2) return SERIAL_INTERRUPTED;
  ssize_t n = -1;
  if (r > 0 && !(revents & POLLNVAL)) {
    do {
      n = write(port->fd, &byte, 1);
    } while (n < 0 && errno == EINTR && !interrupted());
  }
  if (n != 1 && interrupted()) return SERIAL_INTERRUPTED;
  if (n != 1) {
    fprintf(stderr, "Serial write failed\n");
    return 1;
  }
  return 0;
}

int serial_read_byte(SerialPort *port, unsigned char *byte) {
  short revents = 0;
  int r = wait_port(port->fd, POLLIN, port->read_timeout_ms, &revents);
  if (r == 0 || r == -2) return 0;
  if (r < 0 || (revents & (POLLERR | POLLNVAL))) {
    fprintf(stderr, "Serial read failed\n");
    return -1;
  }
  // POLLIN or POLLHUP: a hung-up port reads 0 bytes or fails, which ends
  // the transfer rather than spinning on it.
  ssize_t n;
  do {
    n = read(port->fd, byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) return 1;
  if (n < 0 && errno == EAGAIN) return 0;
  fprintf(stderr, "Serial read failed\n");
  return -1;
}

int set_lines(SerialPort *port, int selector) { return change_lines(port, selector, TIOCMBIS); }

int clear_lines(SerialPort *port, int selector) { return change_lines(port, selector, TIOCMBIC); }

int serial_drain(SerialPort *port) {
  // tcdrain does not watch the interrupt pipe, and a signal that came just
  // before it would not cut it short: it is called only once the driver's
  // queue is empty; until then short waits watch for the interrupt.
  constexpr int kQueuePollMs = 10;
  int queued = 0;
  while (ioctl(port->fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
    if (sleep_ms(kQueuePollMs)) return SERIAL_INTERRUPTED;
  }
  int r;
  do {
    r = tcdrain(port->fd);
  } while (r < 0 && errno == EINTR && !interrupted());
  if (interrupted()) return SERIAL_INTERRUPTED;
  if (r < 0) {
    fprintf(stderr, "Serial write failed\n");
    return 1;
  }
  return 0;
}

long serial_discard_output(SerialPort *port) {
  // Asked before the flush: afterwards the queue is empty. A byte that
  // leaves between the two is counted as dropped, so the bytes reported
  // sent never include one that did not go.
  int queued = 0;
  if (ioctl(port->fd, TIOCOUTQ, &queued) < 0 || queued < 0) queued = 0;
  tcflush(port->fd, TCOFLUSH);
  return queued;
}

int sleep_ms(int milliseconds) {
  short revents = 0;
  return wait_port(-1, 0, milliseconds, &revents) == -2 ? SERIAL_INTERRUPTED : 0;
}

void close_serial(SerialPort *port) {
  if (port->fd < 0) return;
  // Nothing is left queued here: a finished download has drained, one that
  // ended early dropped its rest. A flush now would still drop bytes a
  // pseudo-terminal's far end has not taken yet.
  if (port->saved) tcsetattr(port->fd, TCSANOW, &port->before);
  close(port->fd);
  port->fd = -1;
}
