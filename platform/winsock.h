// A small socket layer with the shape the monitor was written against:
// descriptors as SOCKET, -1 as INVALID_SOCKET / SOCKET_ERROR, a counted
// start-up, and a per-thread last error in the numbering of Windows Sockets,
// captured at the call that failed (errno would be clobbered by the printing
// that usually follows a failure).
#ifndef VX_WINSOCK_H
#define VX_WINSOCK_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

typedef int SOCKET;
typedef unsigned short WORD;

enum { INVALID_SOCKET = -1, SOCKET_ERROR = -1 };

#define MAKEWORD(low, high) ((WORD)(((unsigned)(low)&0xFF) | (((unsigned)(high)&0xFF) << 8)))

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[64];
};

// Error codes of Windows Sockets that this layer produces.
enum {
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAEDESTADDRREQ = 10039,
  WSAEMSGSIZE = 10040,
  WSAEPROTOTYPE = 10041,
  WSAENOPROTOOPT = 10042,
  WSAEPROTONOSUPPORT = 10043,
  WSAESOCKTNOSUPPORT = 10044,
  WSAEOPNOTSUPP = 10045,
  WSAEPFNOSUPPORT = 10046,
  WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAENETRESET = 10052,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAEISCONN = 10056,
  WSAENOTCONN = 10057,
  WSAESHUTDOWN = 10058,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAEHOSTUNREACH = 10065,
  WSANOTINITIALISED = 10093,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004
};

// Start-up and clean-up keep a process-wide count; every socket call below
// fails with WSANOTINITIALISED while the count is 0. Both return 0 on success.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int WSAStartupCount();

int WSAGetLastError();
void WSASetLastError(int code);

// The Windows Sockets code whose meaning matches an errno value (0 for 0).
int wsa_error_from_errno(int err);

// The socket calls. Each failing call stores its mapped error for the calling
// thread and returns INVALID_SOCKET or SOCKET_ERROR; a success leaves the last
// error alone, as the calls it stands in for do.
SOCKET wsa_socket(int family, int type, int protocol);
int wsa_bind(SOCKET s, const sockaddr_in* addr);
int wsa_listen(SOCKET s, int backlog);
SOCKET wsa_accept(SOCKET s, sockaddr_in* peer);
int wsa_recv(SOCKET s, void* buf, int len);
// Sends never raise SIGPIPE: a robot that went away is an error result.
int wsa_send(SOCKET s, const void* buf, int len);
int wsa_sendto(SOCKET s, const void* buf, int len, const sockaddr_in* to);
int wsa_recvfrom(SOCKET s, void* buf, int len, sockaddr_in* from);
int wsa_setsockopt_int(SOCKET s, int level, int name, int value);
int closesocket(SOCKET s);

// Waits until s is readable, at most timeoutMicros (0: just look). Returns 1
// readable (data, end of stream or a pending error), 0 time-out, SOCKET_ERROR
// failure. Uses ppoll, so any descriptor number works.
int wsa_wait_readable(SOCKET s, long timeoutMicros);

#endif
