// The socket layer: thin wrappers that keep the last error per thread in the
// numbering the monitor's error texts use.
#include "winsock.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

// ============================================================================
// Start-up count and last error
// ============================================================================

static std::atomic<int> g_startups{0};
// Thread-local, so one worker's failure never overwrites the error another thread is about to
// read.
static thread_local int t_lastError = 0;

int WSAStartup(WORD version, WSADATA* data) {
  // Versions 1.1 and 2.0 are what the monitor asks for; anything from 1.1 up
  // is served, as the layer has only one behaviour.
  if ((version & 0xFF) < 1) {
    // The low byte is the major version: MAKEWORD(2, 0) is 0x0002 and passes, while a major
    // version 0 ends here without counting a start-up.
    WSASetLastError(WSAEINVAL);  // no such version
    return WSAEINVAL;
  }
  if (data) {
    memset(data, 0, sizeof(*data));
    data->wVersion = version;
    data->wHighVersion = MAKEWORD(2, 2);
    strcpy(data->szDescription, "Linux sockets");
  }
  // Each success adds one; WSACleanup takes one off, and the socket calls work while the count is
  // above 0.
  g_startups.fetch_add(1);
  return 0;
}

int WSACleanup() {
  int n = g_startups.load();
  // The count goes down only while it is positive; a failed exchange reloads n with the current
  // value. With a count of 1 and two racing cleanups, one takes it to 0 and the other sees n = 0
  // and fails.
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
  }
  // n is the count seen before the decrement, so 0 or less means there was no start-up to release.
  if (n <= 0) {
    WSASetLastError(WSANOTINITIALISED);
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAStartupCount() { return g_startups.load(); }

int WSAGetLastError() { return t_lastError; }

void WSASetLastError(int code) { t_lastError = code; }

int wsa_error_from_errno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    // A broken pipe and a reset both mean the peer is gone, so both take the connection-reset
    // code.
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    // No code of its own: one outside every Windows Sockets code, so it can
    // never borrow another error's text (it prints as unknown).
    default: return 20000 + err;
  }
}

// Stores the mapped errno of the call that just failed and passes its result on.
static int failed() {
  // errno is read first, before any other call can change it.
  WSASetLastError(wsa_error_from_errno(errno));
  return SOCKET_ERROR;
}

static bool notStarted() {
  // Checked at every call, so a socket call made after the last WSACleanup fails even on a
  // descriptor that is still open.
  if (g_startups.load() > 0) return false;
  WSASetLastError(WSANOTINITIALISED);
  return true;
}

// ============================================================================
// Socket calls
// ============================================================================

SOCKET wsa_socket(int family, int type, int protocol) {
  if (notStarted()) return INVALID_SOCKET;
  // SOCK_CLOEXEC keeps the descriptor out of any program started by exec.
  int s = socket(family, type | SOCK_CLOEXEC, protocol);
  if (s < 0) return failed();
  return s;
}

int wsa_bind(SOCKET s, const sockaddr_in* addr) {
  if (notStarted()) return SOCKET_ERROR;
  if (bind(s, reinterpret_cast<const sockaddr*>(addr), sizeof(*addr)) != 0) return failed();
  return 0;
}

int wsa_listen(SOCKET s, int backlog) {
  if (notStarted()) return SOCKET_ERROR;
  if (listen(s, backlog) != 0) return failed();
  return 0;
}

SOCKET wsa_accept(SOCKET s, sockaddr_in* peer) {
  if (notStarted()) return INVALID_SOCKET;
  sockaddr_in tmp;
  socklen_t len = sizeof(tmp);
  int c = accept4(s, reinterpret_cast<sockaddr*>(&tmp), &len, SOCK_CLOEXEC);
  if (c < 0) return failed();
  // peer is written only on success, so a failed accept leaves the caller's address untouched.
  if (peer) *peer = tmp;
  return c;
}

int wsa_recv(SOCKET s, void* buf, int len) {
  if (notStarted()) return SOCKET_ERROR;
  ssize_t n;
  do {
    // A receive cut short by a signal is restarted, so callers never see WSAEINTR from it.
    n = recv(s, buf, (size_t)len, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return failed();
  return (int)n;
}

int wsa_send(SOCKET s, const void* buf, int len) {
  if (notStarted()) return SOCKET_ERROR;
  ssize_t n;
  do {
    n = send(s, buf, (size_t)len, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return failed();
  return (int)n;
}

int wsa_sendto(SOCKET s, const void* buf, int len, const sockaddr_in* to) {
  if (notStarted()) return SOCKET_ERROR;
  ssize_t n =
      sendto(s, buf, (size_t)len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to), sizeof(*to));
  if (n < 0) return failed();
  return (int)n;
}

int wsa_recvfrom(SOCKET s, void* buf, int len, sockaddr_in* from) {
  if (notStarted()) return SOCKET_ERROR;
  sockaddr_in tmp;
  socklen_t flen = sizeof(tmp);
  ssize_t n;
  do {
    n = recvfrom(s, buf, (size_t)len, 0, reinterpret_cast<sockaddr*>(&tmp), &flen);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return failed();
  if (from) *from = tmp;
  return (int)n;
}

int wsa_setsockopt_int(SOCKET s, int level, int name, int value) {
  if (notStarted()) return SOCKET_ERROR;
  if (setsockopt(s, level, name, &value, sizeof(value)) != 0) return failed();
  return 0;
}

int closesocket(SOCKET s) {
  // There is no start-up check here, so a socket can still be closed after the last WSACleanup.
  if (s < 0) {
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  // On Linux, close releases the descriptor even when it reports EINTR; calling it again could
  // close a number already reused, so EINTR counts as success.
  if (close(s) != 0 && errno != EINTR) return failed();
  return 0;
}

int wsa_wait_readable(SOCKET s, long timeoutMicros) {
  if (s < 0) {
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  pollfd p = {s, POLLIN, 0};
  // The microseconds are split into seconds and nanoseconds: 1500000 becomes {1 s, 500000000 ns},
  // and 0 gives a zero wait that returns at once.
  timespec ts = {timeoutMicros / 1000000, (timeoutMicros % 1000000) * 1000};
  int r;
  do {
    r = ppoll(&p, 1, &ts, nullptr);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return failed();
  if (r == 0) return 0;
  // ppoll reports a descriptor that is not open as ready with POLLNVAL set, so it is turned into
  // an error instead of a readable result.
  if (p.revents & POLLNVAL) {
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  return 1;  // data, end of stream or an error: the next read tells which
}
