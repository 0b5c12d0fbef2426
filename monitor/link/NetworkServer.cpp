// One robot's end of its TCP link: it takes the connection the process
// listener kept for the robot, frames the byte stream into messages and sends
// key messages back.
#include "NetworkServer.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>

#include "ByteOrder.h"
#include "LinkLog.h"
#include "RobotListener.h"
#include "sock_error.h"
#include "threads.h"
#include "vantix_types.h"

namespace {
// How long connectToClient waits between two looks at its robot's flag.
const int kConnectStepMs = 250;
// How long a wait inside a message goes on before it looks whether the robot
// has connected anew (the old link then gives way); data ends the wait first.
const uint64_t kReconnectLookMicros = 100000;
}  // namespace

NetworkServer::NetworkServer() : NetworkServer(0) {}

NetworkServer::NetworkServer(int robotTicket)
    : result(0), clientSocket(INVALID_SOCKET), started(false), ticket(robotTicket) {
  memset(&wsaData, 0, sizeof(wsaData));
  memset(recvBuffer, 0, sizeof(recvBuffer));
  pollTimeout.tv_sec = 0;
  pollTimeout.tv_usec = 500;
}

int NetworkServer::initSocket() {
  if (!started) {
    if (WSAStartup(MAKEWORD(2, 0), &wsaData) != 0) {
      SocketError();
      return 1;
    }
    started = true;
    linkLog("Winsock started\n");
  }
  return ticket ? RobotListener::process().start() : 0;
}

int NetworkServer::connectToClient() { return connectToClient(nullptr); }

int NetworkServer::connectToClient(const std::atomic<bool>* keepWaiting) {
  if (!ticket) return LINK_ACCEPT_FAILED;  // no robot: nothing is kept for this server
  for (;;) {
    if (keepWaiting && !keepWaiting->load()) return LINK_GIVEN_UP;
    SOCKET c = RobotListener::process().take(ticket, kConnectStepMs);
    if (c != INVALID_SOCKET) {
      clientSocket = c;
      linkLog("New connection accepted\n");
      return LINK_CONNECTED;
    }
  }
}

void NetworkServer::adoptClient(SOCKET s) { clientSocket = s; }

bool NetworkServer::robotReconnected() {
  return ticket && RobotListener::process().pending(ticket);
}

BYTE* NetworkServer::getBuffer() { return recvBuffer; }

void NetworkServer::closeClient() {
  if (clientSocket != INVALID_SOCKET) closesocket(clientSocket);
  clientSocket = INVALID_SOCKET;
}

int NetworkServer::closeAll() {
  closeClient();
  if (!started) return 0;  // no start-up of ours to clean up
  started = false;
  if (WSACleanup() != 0) {
    SocketError();
    return 1;
  }
  return 0;
}

void NetworkServer::linkLost() {
  linkLog("Server disconnected..\n");
  closeClient();
}

// One receive of at most want bytes once the stream has data, waiting for it
// no later than the message's deadline (monotonic microseconds): > 0 bytes
// read; 0 the robot closed the link, or connected anew while this one waits
// inside a message; SOCKET_ERROR the receive failed or the message came too
// slowly.
int NetworkServer::readSome(BYTE* into, int want, uint64_t deadline) {
  for (;;) {
    uint64_t now = vx_monotonic_micros();
    uint64_t left = deadline > now ? deadline - now : 0;
    uint64_t step = left < kReconnectLookMicros ? left : kReconnectLookMicros;
    int r = wsa_wait_readable(clientSocket, (long)step);
    if (r == SOCKET_ERROR) return SOCKET_ERROR;
    if (r > 0) return wsa_recv(clientSocket, into, want);
    if (step == left) {
      printf("robot stalled in the middle of a message: link dropped\n");
      WSASetLastError(WSAETIMEDOUT);
      return SOCKET_ERROR;
    }
    if (robotReconnected()) {
      printf("robot connected again in the middle of a message: link dropped\n");
      return 0;
    }
  }
}

int NetworkServer::dataFromClient() {
  if (clientSocket == INVALID_SOCKET) {
    WSASetLastError(WSAENOTSOCK);
    SocketError();
    return LINK_POLL_FAILED;
  }
  result = wsa_wait_readable(clientSocket, pollTimeout.tv_sec * 1000000L + pollTimeout.tv_usec);
  if (result == SOCKET_ERROR) {
    SocketError();
    return LINK_POLL_FAILED;
  }
  if (result == 0) return LINK_IDLE;

  // Start-byte hunt: one byte at a time. Junk that stops without a start
  // byte leaves the call (idle) rather than holding the worker.
  for (bool first = true;; first = false) {
    if (!first && wsa_wait_readable(clientSocket, 0) == 0) return LINK_IDLE;
    int n = wsa_recv(clientSocket, recvBuffer, 1);
    if (n <= 0) {
      if (n < 0) SocketError();
      linkLost();
      return LINK_CLOSED;
    }
    if (recvBuffer[0] == START_BYTE) break;
  }
  // The whole message, not each read, is bounded: a robot trickling a byte
  // now and then must not hold the link (and its worker) for ever.
  uint64_t deadline = vx_monotonic_micros() + LINK_STALL_MS * 1000ull;

  // Header: the five bytes after the start byte, in as many pieces as come.
  for (int i = 1; i <= 5;) {
    int n = readSome(recvBuffer + i, 6 - i, deadline);
    // One write per line: thousands of messages a second pass here.
    char line[40];
    int len = snprintf(line, sizeof line, "recv Bytes:%d\t", n);
    for (int k = 0; k < n; k++)
      len += snprintf(line + len, sizeof line - len, "%02x", recvBuffer[i + k]);
    snprintf(line + len, sizeof line - len, "\n");
    fputs(line, stdout);
    if (n <= 0) {
      if (n < 0) SocketError();
      linkLost();
      return LINK_CLOSED;
    }
    i += n;
  }
  int length = read_be16(recvBuffer + 4);
  printf("Part2 of Message\n");

  // Body: what the buffer holds is kept; the rest of an oversized message is
  // read and dropped so the next message is found where it starts.
  int keep = length < TCPMSGMAXLEN ? length : TCPMSGMAXLEN;
  BYTE discard[1024];
  for (int got = 0; got < length;) {
    BYTE* into = got < keep ? recvBuffer + TCPHEADERLEN + got : discard;
    int want = got < keep ? keep - got : length - got;
    if (into == discard && want > (int)sizeof(discard)) want = (int)sizeof(discard);
    int n = readSome(into, want, deadline);
    if (n <= 0) {
      if (n < 0) SocketError();
      linkLost();
      return LINK_CLOSED;
    }
    got += n;
  }
  printf("mesgreceived\n");
  return 5 + length;
}

int NetworkServer::waitForData(int wakeFd, int timeoutMs) {
  if (clientSocket == INVALID_SOCKET) {
    WSASetLastError(WSAENOTSOCK);
    SocketError();
    return LINK_POLL_FAILED;
  }
  pollfd p[2] = {{clientSocket, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  int r;
  do {
    r = poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0 || (p[0].revents & POLLNVAL)) {
    WSASetLastError(r < 0 ? wsa_error_from_errno(errno) : WSAENOTSOCK);
    SocketError();
    return LINK_POLL_FAILED;
  }
  // End of stream and errors count as data: the read that follows says which.
  int seen = 0;
  if (p[0].revents) seen |= LINK_DATA;
  if (wakeFd >= 0 && p[1].revents) seen |= LINK_WOKEN;
  return seen;
}

int NetworkServer::dataToClient(char* data, unsigned long length) {
  if (clientSocket == INVALID_SOCKET) {
    WSASetLastError(WSAENOTSOCK);
    result = SOCKET_ERROR;
    return result;
  }
  result = wsa_send(clientSocket, data, (int)length);
  return result;
}
