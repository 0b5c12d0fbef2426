// Texts of the socket errors, one row per code.
#include "sock_error.h"

#include <stdio.h>

#include "winsock.h"

namespace {
// One row of the table: a socket error code and the fixed text printed for it.
struct ErrorText {
  int code;
  const char* text;
};

// Searched from the top by socketErrorText. Each code appears once, so the first match is the only
// match. A code with no row gets "Unknown Error".
const ErrorText kTexts[] = {
    {10004, "The (blocking) call was canceled using WSACancelBlockingCall."},
    {10013, "The requested address is a broadcast address, but the appropriate flag was not set."},
    {10014, "The namelen argument is too small (less than the size of a struct sockaddr)."},
    {10022, "The socket is already bound to an address."},
    {10024, "No more file descriptors are available."},
    {10035,
     "The socket is marked as nonblocking and the connection cannot be completed immediately. It "
     "is possible to select the socket while it is connecting by selecting it for writing."},
    {10036, "A blocking Windows Sockets operation is in progress."},
    {10038, "The descriptor is not a socket."},
    {10039, "A destination address is required."},
    {10040, "The datagram was too large to fit into the specified buffer and was truncated."},
    {10041, "The specified protocol is the wrong type for this socket."},
    {10043, "The specified protocol is not supported."},
    {10044, "The specified socket type is not supported in this address family."},
    {10045, "MSG_OOB was specified, but the socket is not of type SOCK_STREAM."},
    {10047, "The specified address family is not supported."},
    {10048,
     "The specified address is already in use. (See the SO_REUSEADDR socket option under "
     "setsockopt.)"},
    {10049, "The specified address is not available from the local computer."},
    {10050,
     "The Windows Sockets implementation has detected that the network subsystem has failed."},
    {10051, "The network can't be reached from this host at this time."},
    {10052, "The connection must be reset because the Windows Sockets implementation dropped it."},
    {10053, "The virtual circuit was aborted due to timeout or other failure."},
    {10054, "The virtual circuit was reset by the remote side."},
    {10055, "No buffer space is available. The socket cannot be created."},
    {10056, "The socket is already connected."},
    {10057, "The socket is not connected."},
    {10058,
     "The socket has been shut down; it is not possible to recv on a socket after shutdown has "
     "been invoked with how set to 0 or 2."},
    {10060, "Attempt to connect timed out without establishing a connection."},
    {10061, "The attempt to connect was forcefully rejected."},
    {10093, "A successful WSAStartup must occur before using this function."},
    {11001, "Authoritative Answer Host not found."},
    {11002, "Non-Authoritative Host not found, or SERVERFAIL."},
    {11003, "Nonrecoverable errors: FORMERR, REFUSED, NOTIMP."},
    {11004, "Valid name, no data record of requested type."},
};
// The build fails if a row is added or removed without this count changing with it.
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == 33, "every code with a text of its own");
}  // namespace

// Linear search over the table. For example, 10061 returns the "forcefully rejected" text, and
// 10059, which has no row, returns "Unknown Error".
const char* socketErrorText(int code) {
  // 0 means no error is pending. Returning nullptr lets SocketError tell "nothing to report" apart
  // from an unknown code.
  if (code == 0) return nullptr;
  for (const ErrorText& e : kTexts)
    if (e.code == code) return e.text;
  return "Unknown Error";
}

int SocketError() {
  // WSAGetLastError holds only the calling thread's latest error. This must run right after the
  // failing socket call, before another socket call on this thread replaces the code.
  const char* text = socketErrorText(WSAGetLastError());
  // With no pending error nothing is printed, and 1 tells the caller so; 0 means a line was
  // printed.
  if (!text) return 1;
  // One call for text and line end: a text never runs into another thread's line.
  printf("%s\n", text);
  return 0;
}
