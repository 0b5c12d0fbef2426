// Serial ports of the radio library on termios.
//
// Every call is bounded in time: reads and writes wait with poll() for at
// most a fixed time instead of blocking on the descriptor. Port errors of the
// two count calls are printed once per episode, not on every call, since the
// protocol asks them on every 10 ms tick.
#include "rs232.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "os_timer.h"

namespace {

// A read waits at most this long for its byte; the protocol reads only what
// the input count reported, so the limit only matters for a broken port.
constexpr int kReadWaitMs = 1000;

// Baud index 0..7: the rate and its termios code.
struct Speed {
  int baud;
  speed_t code;
};
const Speed kSpeeds[8] = {{9600, B9600},     {19200, B19200},   {38400, B38400},
                          {57600, B57600},   {115200, B115200}, {230400, B230400},
                          {460800, B460800}, {921600, B921600}};
// Any other index gives 9600 baud.
const Speed& speed_of_index(int index) { return kSpeeds[index >= 0 && index < 8 ? index : 0]; }

struct Port {
  std::atomic<int> fd{-1};
  struct termios dcb;  // settings last read or written
  bool dcb_valid = false;
  int baud = 9600;
  unsigned long write_const_ms = 0;  // write time-out: constant part
  unsigned long write_mult_ms = 10;  //   and per byte
  // End of the bytes handed to the line, at the line's pace (monotonic ns).
  std::atomic<long long> busy_until{0};
  std::atomic<bool> in_failed{false};
  std::atomic<bool> out_failed{false};
};

Port ports[SERIAL_PORTS];

bool valid_num(int serNum) { return serNum >= 0 && serNum < SERIAL_PORTS; }

// Modem-line changes: a pseudo-terminal has none and says ENOTTY (or EINVAL);
// the radio only needs the lines off where they exist.
void clear_modem_lines(int fd, int bits) { (void)ioctl(fd, TIOCMBIC, &bits); }

int write_dcb(Port& p) { return tcsetattr(p.fd.load(), TCSANOW, &p.dcb) == 0 ? 1 : 0; }

// Bytes of the port's output still travelling at the line's pace. A real
// UART's kernel count covers this; a pseudo-terminal passes bytes on at once.
int bytes_in_flight(Port& p) {
  long long left = p.busy_until.load() - os_now_ns();
  if (left <= 0) return 0;
  long long per_byte = 10LL * 1000000000LL / p.baud;
  return (int)((left + per_byte - 1) / per_byte);
}

// Status of an open port: false when it is closed, hung up or failing.
bool port_status(int fd) {
  if (fd < 0) return false;
  struct pollfd pfd = {fd, POLLIN, 0};
  if (poll(&pfd, 1, 0) < 0) return false;
  return (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

}  // namespace

int serial_baud_of_index(int index) { return speed_of_index(index).baud; }

char* serial_device_name(int serNum, char* buf, int bufsize) {
  char var[32];
  snprintf(var, sizeof var, "PCRADIO_COM%d", serNum + 1);
  const char* env = getenv(var);
  if (env && env[0])
    snprintf(buf, bufsize, "%s", env);
  else
    snprintf(buf, bufsize, "/dev/ttyS%d", serNum);
  return buf;
}

int serial_fd(int serInterface) {
  int serNum = serInterface - SERIAL_FIRST_INTERFACE;
  return valid_num(serNum) ? ports[serNum].fd.load() : -1;
}

int OS_InitRS232(int baud, int handshake, int serInterface) {
  int serNum = serInterface - SERIAL_FIRST_INTERFACE;
  if (!valid_num(serNum)) return SERIAL_INIT_BAD_INTERFACE;
  if (baud < 0 || baud > 7) return SERIAL_INIT_BAD_BAUD;
  Port& p = ports[serNum];
  int old = p.fd.exchange(-1);
  if (old >= 0) close(old);
  p.dcb_valid = false;

  char name[256];
  serial_device_name(serNum, name, sizeof name);
  int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SERIAL_INIT_OPEN_FAILED;
  // Linux raises RTS and DTR on open; the radio would stay keyed until the
  // first WL_RECV, so they go down at once.
  clear_modem_lines(fd, TIOCM_RTS | TIOCM_DTR);
  tcflush(fd, TCIFLUSH);
  p.busy_until.store(0);
  p.in_failed.store(false);
  p.out_failed.store(false);
  p.fd.store(fd);

  bool ok = tcgetattr(fd, &p.dcb) == 0;
  if (ok) {
    // A binary line: no echo, no line editing, no character translation,
    // no software flow control, no parity marking; modem status ignored.
    cfmakeraw(&p.dcb);
    p.dcb.c_cflag |= CLOCAL | CREAD;
    p.dcb.c_iflag &= ~(IXON | IXOFF | IXANY | PARMRK);
    p.dcb.c_cc[VMIN] = 1;
    p.dcb.c_cc[VTIME] = 0;
    p.dcb_valid = true;
  }
  ok = ok && SetSerialTransmissionParameter(serNum, baud, 1, 0, 8);
  ok = ok && SetSerialProtocol(serNum, handshake);
  ok = ok && SetTimeOut(serNum, 10);
  return ok ? 0 : SERIAL_INIT_SETUP_FAILED;
}

int SetSerialTransmissionParameter(int serNum, int theBaudrate, int theStopbits, int theParity,
                                   int theDataBits) {
  if (!valid_num(serNum) || ports[serNum].fd.load() < 0 || !ports[serNum].dcb_valid) return 0;
  Port& p = ports[serNum];
  struct termios t = p.dcb;
  const Speed& speed = speed_of_index(theBaudrate);
  cfsetispeed(&t, speed.code);
  cfsetospeed(&t, speed.code);
  switch (theParity) {
    case 0:
      t.c_cflag &= ~(PARENB | PARODD);
      t.c_iflag &= ~INPCK;
      break;
    case 1:
      t.c_cflag |= PARENB | PARODD;
      t.c_iflag |= INPCK;
      break;
    case 2:
      t.c_cflag = (t.c_cflag | PARENB) & ~PARODD;
      t.c_iflag |= INPCK;
      break;
    default: break;
  }
  tcflag_t size;
  switch (theDataBits & 0xFF) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return 0;  // the line cannot take such a byte size
  }
  t.c_cflag = (t.c_cflag & ~CSIZE) | size;
  if (theStopbits == 2)
    t.c_cflag |= CSTOPB;
  else
    t.c_cflag &= ~CSTOPB;
  p.dcb = t;
  if (!write_dcb(p)) return 0;
  p.baud = speed.baud;
  return 1;
}

int SetSerialProtocol(int serNum, int theProtocol) {
  if (!valid_num(serNum) || ports[serNum].fd.load() < 0 || !ports[serNum].dcb_valid) return 0;
  Port& p = ports[serNum];
  if (theProtocol != 0 && theProtocol != 1) return 0;
  p.dcb.c_iflag &= ~(IXON | IXOFF | IXANY);
  p.dcb.c_cc[VSTART] = 0x11;
  p.dcb.c_cc[VSTOP] = 0x13;
  if (theProtocol == 1)
    p.dcb.c_cflag |= CRTSCTS;
  else
    p.dcb.c_cflag &= ~CRTSCTS;
  int ok = write_dcb(p);
  // Without handshake RTS and DTR stay off until the transmit switch says so.
  if (ok && theProtocol == 0) clear_modem_lines(p.fd.load(), TIOCM_RTS | TIOCM_DTR);
  return ok;
}

int SetTimeOut(int serNum, unsigned long theTimeOut) {
  if (!valid_num(serNum) || ports[serNum].fd.load() < 0) return 0;
  ports[serNum].write_const_ms = theTimeOut;
  ports[serNum].write_mult_ms = 10;
  return 1;
}

int OS_SendCharRS232(int chr, int serInterface) {
  int serNum = serInterface - SERIAL_FIRST_INTERFACE;
  if (!valid_num(serNum)) return SERIAL_NOT_OPEN;
  Port& p = ports[serNum];
  int fd = p.fd.load();
  if (fd < 0) return SERIAL_NOT_OPEN;
  unsigned char b = (unsigned char)chr;
  ssize_t n = write(fd, &b, 1);
  if (n < 0 && errno == EAGAIN) {
    // Full output buffer: wait as long as the write time-out allows.
    struct pollfd pfd = {fd, POLLOUT, 0};
    if (poll(&pfd, 1, (int)(p.write_mult_ms + p.write_const_ms)) > 0) n = write(fd, &b, 1);
  }
  if (n != 1) return SERIAL_SEND_FAILED;
  long long now = os_now_ns();
  long long start = p.busy_until.load();
  if (start < now) start = now;
  p.busy_until.store(start + 10LL * 1000000000LL / p.baud);
  return 0;
}

int OS_SendRS232(char* chr, int serInterface) {
  if (!chr) return SERIAL_SEND_FAILED;
  return OS_SendCharRS232(*chr, serInterface);
}

int OS_RecvRS232(char* theByte, int serInterface) {
  int serNum = serInterface - SERIAL_FIRST_INTERFACE;
  if (!valid_num(serNum)) return SERIAL_NOT_OPEN;
  int fd = ports[serNum].fd.load();
  if (fd < 0) return SERIAL_NOT_OPEN;
  unsigned char b;
  ssize_t n = read(fd, &b, 1);
  if (n < 0 && errno == EAGAIN) {
    struct pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, kReadWaitMs) <= 0) return SERIAL_RECV_NO_BYTE;
    n = read(fd, &b, 1);
    if (n < 0 && errno == EAGAIN) return SERIAL_RECV_NO_BYTE;
  }
  if (n < 0) return SERIAL_RECV_FAILED;
  if (n == 0) return SERIAL_RECV_NO_BYTE;
  if (theByte) *theByte = (char)b;
  return 0;
}

int OS_FlushInRS232(int serInterface) {
  int serNum = serInterface - SERIAL_FIRST_INTERFACE;
  if (!valid_num(serNum)) return SERIAL_NOT_OPEN;
  int fd = ports[serNum].fd.load();
  if (fd < 0 || tcflush(fd, TCIFLUSH) != 0) return SERIAL_NOT_OPEN;
  return 0;
}

int OS_FlushOutRS232(int serInterface) {
  int serNum = serInterface - SERIAL_FIRST_INTERFACE;
  if (!valid_num(serNum)) return SERIAL_NOT_OPEN;
  Port& p = ports[serNum];
  int fd = p.fd.load();
  if (fd < 0) return SERIAL_NOT_OPEN;
  // Only bytes still on their way are purged. Once the output count and the
  // line's pace both say they have left, a real port holds nothing to purge,
  // while a pseudo-terminal may still hold them in the kernel's buffer for
  // the far end, which has them as sent: a purge would take them back.
  int count = 0;
  if (ioctl(fd, TIOCOUTQ, &count) == 0 && count == 0 && bytes_in_flight(p) == 0) return 0;
  if (tcflush(fd, TCOFLUSH) != 0) return SERIAL_NOT_OPEN;
  p.busy_until.store(0);
  return 0;
}

int OS_CheckInRS232(int serInterface) {
  int serNum = serInterface - SERIAL_FIRST_INTERFACE;
  if (!valid_num(serNum)) {
    printf("Error: OS_CheckInRS232: Invalid interface. serNum=%d\n", serNum);
    return SERIAL_BAD_INTERFACE;
  }
  Port& p = ports[serNum];
  int fd = p.fd.load();
  int count = 0;
  if (!port_status(fd) || ioctl(fd, FIONREAD, &count) != 0) {
    if (!p.in_failed.exchange(true))
      printf("Error: OS_CheckInRS232: Call to ClearCommError failed.\n");
    return SERIAL_STATUS_UNREADABLE;
  }
  p.in_failed.store(false);
  return count;
}

int OS_CheckOutRS232(int serInterface) {
  int serNum = serInterface - SERIAL_FIRST_INTERFACE;
  if (!valid_num(serNum)) {
    printf("Error: OS_CheckOutRS232: Invalid interface.\n");
    return SERIAL_BAD_INTERFACE;
  }
  Port& p = ports[serNum];
  int fd = p.fd.load();
  int count = 0;
  if (!port_status(fd) || ioctl(fd, TIOCOUTQ, &count) != 0) {
    if (!p.out_failed.exchange(true))
      printf("Error: OS_CheckOutRS232: Call to ClearCommError failed.\n");
    return SERIAL_STATUS_UNREADABLE;
  }
  p.out_failed.store(false);
  int flight = bytes_in_flight(p);
  return count > flight ? count : flight;
}
