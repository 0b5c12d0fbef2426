// The robots' TCP links: the one listener of the process, which routes every
// accepted connection to the robot whose address it comes from, and the
// NetworkServer of each robot's worker, which frames the byte stream into
// messages.
#include "Network.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <FL/Fl.H>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Log.h"
#include "sock_error.h"
#include "threads.h"

// ============================================================================
// Settings and the log
// ============================================================================

const char* serverAddress() {
  const char* env = getenv("VIGILON_SERVER_ADDRESS");
  return (env && *env) ? env : VIGILON_DEFAULT_SERVER_ADDRESS;
}

void linkLog(const char* text) {
  // The log browser is a toolkit widget: a worker touches it only under the
  // toolkit lock, then wakes the GUI thread to show the line.
  Fl::lock();
  logDisplay.print(text);
  Fl::unlock();
  Fl::awake();
}

// ============================================================================
// RobotListener: one listening socket for every robot
// ============================================================================

namespace {
// How often the accept thread looks whether it is being stopped.
const long kAcceptStepMicros = 100000;

struct Slot {
  int ticket;
  in_addr address;
  SOCKET pending;  // the newest connection not yet taken, or INVALID_SOCKET
};

void addressText(in_addr a, char* out) {
  if (!inet_ntop(AF_INET, &a, out, INET_ADDRSTRLEN)) strcpy(out, "?");
}

// Creates, binds and listens on SERVER_ADDRESS:SERVER_PORT, adding the log
// line of each step. 0 listening; 1 a step failed: its error text is
// printed, the last error kept, and *s holds what was opened (or
// INVALID_SOCKET).
int listenOnServerAddress(SOCKET* s, sockaddr_in* addr, int backlog, bool reuse) {
  *s = wsa_socket(AF_INET, SOCK_STREAM, 0);
  if (*s == INVALID_SOCKET) {
    SocketError();
    return 1;
  }
  linkLog("Socket created\n");
  // A Vigilon started again right after the last one finds its port free at
  // once, not after the old connections' TIME_WAIT.
  if (reuse) wsa_setsockopt_int(*s, SOL_SOCKET, SO_REUSEADDR, 1);
  memset(addr, 0, sizeof(*addr));
  addr->sin_family = AF_INET;
  addr->sin_port = htons(SERVER_PORT);
  addr->sin_addr.s_addr = inet_addr(SERVER_ADDRESS);
  if (wsa_bind(*s, addr) == SOCKET_ERROR) {
    SocketError();
    return 1;
  }
  linkLog("Socket bound\n");
  if (wsa_listen(*s, backlog) == SOCKET_ERROR) {
    SocketError();
    return 1;
  }
  linkLog("acceptSocket is listening....\n");
  return 0;
}
}  // namespace

struct RobotListener::Impl {
  std::mutex startMutex;  // one set-up at a time
  std::mutex m;           // everything below
  std::condition_variable arrived;
  std::vector<Slot> slots;
  int nextTicket = 1;
  SOCKET listenSocket = INVALID_SOCKET;
  bool started = false;  // our own WSAStartup
  bool stopping = false;
  std::thread acceptThread;

  Slot* find(int ticket) {
    for (Slot& s : slots)
      if (s.ticket == ticket) return &s;
    return nullptr;
  }

  // The live record that connections from a come to: the newest one.
  Slot* route(in_addr a) {
    Slot* best = nullptr;
    for (Slot& s : slots)
      if (s.address.s_addr == a.s_addr && (!best || s.ticket > best->ticket)) best = &s;
    return best;
  }

  void acceptLoop() {
    for (;;) {
      {
        std::lock_guard<std::mutex> g(m);
        if (stopping) return;
      }
      int r = wsa_wait_readable(listenSocket, kAcceptStepMicros);
      if (r == 0) continue;
      if (r == SOCKET_ERROR) {
        Sleep(10);  // a failing wait must not spin
        continue;
      }
      sockaddr_in peer;
      SOCKET c = wsa_accept(listenSocket, &peer);
      if (c == INVALID_SOCKET) continue;  // the peer gave up before we took it
      hand(c, peer.sin_addr);
    }
  }

  void hand(SOCKET c, in_addr peer) {
    char text[INET_ADDRSTRLEN];
    addressText(peer, text);
    std::lock_guard<std::mutex> g(m);
    Slot* s = route(peer);
    if (!s) {
      // Never let an unknown peer reach a robot's panel.
      printf("connection from %s refused: no known robot has that address\n", text);
      closesocket(c);
      return;
    }
    if (s->pending != INVALID_SOCKET) closesocket(s->pending);  // superseded by the newer one
    s->pending = c;
    arrived.notify_all();
  }
};

RobotListener::RobotListener() : impl(new Impl) {}

RobotListener::~RobotListener() {
  stop();
  delete impl;
}

RobotListener& RobotListener::process() {
  // Never destroyed: workers may use it until the process ends.
  static RobotListener* one = new RobotListener;
  return *one;
}

bool RobotListener::listening() {
  std::lock_guard<std::mutex> g(impl->m);
  return impl->listenSocket != INVALID_SOCKET;
}

int RobotListener::start() {
  // Set-up is serialised by its own mutex, and the log lines it writes take
  // the toolkit lock: never while holding `m`, which the GUI thread takes
  // under the toolkit lock when it adds or removes a robot.
  std::lock_guard<std::mutex> one(impl->startMutex);
  if (listening()) {
    linkLog("acceptSocket is listening....\n");
    return 0;
  }
  WSADATA data;
  if (!impl->started) {
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0) {
      SocketError();
      return 1;
    }
    impl->started = true;
  }
  SOCKET s;
  sockaddr_in addr;
  // Several robots may connect at the same moment: a backlog for all of them.
  if (listenOnServerAddress(&s, &addr, MAXKIB, true) != 0) {
    int keep = WSAGetLastError();
    if (s != INVALID_SOCKET) closesocket(s);
    WSASetLastError(keep);
    return 1;
  }
  std::lock_guard<std::mutex> g(impl->m);
  impl->listenSocket = s;
  impl->stopping = false;
  impl->acceptThread = std::thread([this] { impl->acceptLoop(); });
  return 0;
}

void RobotListener::stop() {
  std::lock_guard<std::mutex> one(impl->startMutex);
  std::thread t;
  {
    std::lock_guard<std::mutex> g(impl->m);
    impl->stopping = true;
    t.swap(impl->acceptThread);
  }
  if (t.joinable()) t.join();
  std::lock_guard<std::mutex> g(impl->m);
  if (impl->listenSocket != INVALID_SOCKET) closesocket(impl->listenSocket);
  impl->listenSocket = INVALID_SOCKET;
  for (Slot& s : impl->slots)
    if (s.pending != INVALID_SOCKET) closesocket(s.pending);
  impl->slots.clear();
  if (impl->started) WSACleanup();
  impl->started = false;
}

int RobotListener::expect(in_addr peer) {
  std::lock_guard<std::mutex> g(impl->m);
  int ticket = impl->nextTicket++;
  impl->slots.push_back(Slot{ticket, peer, INVALID_SOCKET});
  return ticket;
}

void RobotListener::forget(int ticket) {
  std::lock_guard<std::mutex> g(impl->m);
  for (size_t i = 0; i < impl->slots.size(); i++) {
    if (impl->slots[i].ticket != ticket) continue;
    if (impl->slots[i].pending != INVALID_SOCKET) closesocket(impl->slots[i].pending);
    impl->slots.erase(impl->slots.begin() + (long)i);
    break;
  }
  impl->arrived.notify_all();
}

SOCKET RobotListener::take(int ticket, int waitMs) {
  std::unique_lock<std::mutex> g(impl->m);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    Slot* s = impl->find(ticket);
    if (!s) return INVALID_SOCKET;  // forgotten
    if (s->pending != INVALID_SOCKET) {
      SOCKET c = s->pending;
      s->pending = INVALID_SOCKET;
      return c;
    }
    if (impl->arrived.wait_until(g, deadline) == std::cv_status::timeout) {
      s = impl->find(ticket);
      if (s && s->pending != INVALID_SOCKET) continue;
      return INVALID_SOCKET;
    }
  }
}

bool RobotListener::pending(int ticket) {
  std::lock_guard<std::mutex> g(impl->m);
  Slot* s = impl->find(ticket);
  return s && s->pending != INVALID_SOCKET;
}

// ============================================================================
// NetworkServer: one robot's end of the link
// ============================================================================

namespace {
// How long connectToClient waits between two looks at its robot's flag.
const int kConnectStepMs = 50;
}  // namespace

NetworkServer::NetworkServer()
    : result(0),
      listenSocket(INVALID_SOCKET),
      clientSocket(INVALID_SOCKET),
      robotMode(false),
      started(false),
      ticket(0) {
  memset(&wsaData, 0, sizeof(wsaData));
  memset(&serverAddr, 0, sizeof(serverAddr));
  memset(recvBuffer, 0, sizeof(recvBuffer));
  pollTimeout.tv_sec = 0;
  pollTimeout.tv_usec = 500;
}

NetworkServer::NetworkServer(int robotTicket) : NetworkServer() {
  robotMode = true;
  ticket = robotTicket;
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
  if (robotMode) return RobotListener::process().start();

  // A failed step leaves open what it opened, as callers of a server of its
  // own expect; closeAll closes it.
  return listenOnServerAddress(&listenSocket, &serverAddr, 1, false);
}

int NetworkServer::connectToClient() { return connectToClient(nullptr); }

int NetworkServer::connectToClient(const std::atomic<bool>* keepWaiting) {
  if (robotMode) {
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
  while (keepWaiting) {
    if (!keepWaiting->load()) return LINK_GIVEN_UP;
    int r = wsa_wait_readable(listenSocket, kConnectStepMs * 1000L);
    if (r == 1) break;
    if (r == SOCKET_ERROR) {
      clientSocket = INVALID_SOCKET;
      SocketError();
      return LINK_ACCEPT_FAILED;
    }
  }
  clientSocket = wsa_accept(listenSocket, nullptr);
  if (clientSocket == INVALID_SOCKET) {
    SocketError();
    return LINK_ACCEPT_FAILED;
  }
  linkLog("New connection accepted\n");
  return LINK_CONNECTED;
}

void NetworkServer::adoptClient(SOCKET s) { clientSocket = s; }

bool NetworkServer::robotReconnected() { return robotMode && RobotListener::process().pending(ticket); }

BYTE* NetworkServer::getBuffer() { return recvBuffer; }

void NetworkServer::closeClient() {
  if (clientSocket != INVALID_SOCKET) closesocket(clientSocket);
  clientSocket = INVALID_SOCKET;
}

int NetworkServer::closeAll() {
  if (listenSocket != INVALID_SOCKET) closesocket(listenSocket);
  listenSocket = INVALID_SOCKET;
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
// no longer than the stall limit: > 0 bytes read; 0 the robot closed the
// link; SOCKET_ERROR the receive failed or the robot stalled.
int NetworkServer::readSome(BYTE* into, int want, bool afterStart) {
  int r = wsa_wait_readable(clientSocket, afterStart ? LINK_STALL_MS * 1000L : 0);
  if (r == 0) {
    printf("robot stalled in the middle of a message: link dropped\n");
    WSASetLastError(WSAETIMEDOUT);
    return SOCKET_ERROR;
  }
  if (r == SOCKET_ERROR) return SOCKET_ERROR;
  return wsa_recv(clientSocket, into, want);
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

  // Header: the five bytes after the start byte, in as many pieces as come.
  for (int i = 1; i <= 5;) {
    int n = readSome(recvBuffer + i, 6 - i, true);
    printf("recv Bytes:%d\t", n);
    for (int k = 0; k < n; k++) printf("%02x", recvBuffer[i + k]);
    printf("\n");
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
    int n = readSome(into, want, true);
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

int NetworkServer::dataToClient(char* data, unsigned long length) {
  if (clientSocket == INVALID_SOCKET) {
    WSASetLastError(WSAENOTSOCK);
    result = SOCKET_ERROR;
    return result;
  }
  result = wsa_send(clientSocket, data, (int)length);
  return result;
}
