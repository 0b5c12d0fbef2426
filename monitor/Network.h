// The PC end of the robots' TCP links. One listening socket serves the whole
// process (RobotListener); each accepted connection is handed to the worker of
// the robot whose address it comes from, so every known robot is served at
// once and no robot's messages can land on another robot's panel. A
// NetworkServer is one robot's end: it takes its robot's connection, receives
// framed messages and sends key messages back.
//
// Message on the link (big-endian): C6, type, to, from, length high, length
// low, then length payload bytes; no checksum, no trailer.
#ifndef NETWORK_H
#define NETWORK_H

#include <sys/time.h>

#include <atomic>

#include "message.h"
#include "vantix_types.h"
#include "winsock.h"

enum { SERVER_PORT = 10001 };

// The PC's own address on the robot network: the build's default unless the
// environment variable VIGILON_SERVER_ADDRESS names another.
const char* serverAddress();
#define SERVER_ADDRESS serverAddress()

// Results of NetworkServer::dataFromClient besides a message (> 0).
enum {
  LINK_IDLE = 0,          // nothing arrived within the poll time-out
  LINK_POLL_FAILED = -1,  // the poll failed; nothing was read
  LINK_CLOSED = -2        // the robot closed or broke the link, or stalled
};

// Results of NetworkServer::connectToClient.
enum { LINK_CONNECTED = 0, LINK_ACCEPT_FAILED = 1, LINK_GIVEN_UP = 2 };

// A robot that stops in the middle of a message for this long is dropped
// like a closed link, so a stuck robot cannot block its worker for ever.
enum { LINK_STALL_MS = 3000 };

// Adds a status line to the message log from a worker thread: under the
// toolkit lock, then wakes the GUI thread.
void linkLog(const char* text);

class RobotListener {
 public:
  // The one listener of the process.
  static RobotListener& process();

  // Creates, binds and listens on SERVER_ADDRESS:SERVER_PORT and starts the
  // accept thread, unless that is done already. 0 listening; 1 a step failed
  // (its error text printed, the calling thread's last error set).
  int start();
  bool listening();

  // A robot record at peer now exists: connections from peer are kept for
  // its worker from now on. Returns the record's ticket (> 0). A newer
  // ticket for the same address takes over from an older one, so a robot
  // removed and found again never feeds its old, ending worker.
  int expect(in_addr peer);
  // The record of ticket is gone: its pending connection is closed, and
  // connections from its address are refused until a new record expects them.
  void forget(int ticket);
  // The connection kept for ticket, waiting at most waitMs; INVALID_SOCKET
  // if there is none yet. The caller owns the socket it gets.
  SOCKET take(int ticket, int waitMs);
  // True when a connection is waiting for ticket (the robot connected again).
  bool pending(int ticket);

  // Closes the listening socket, ends the accept thread and closes every
  // pending connection (tests; the program keeps its listener for life).
  void stop();

  RobotListener();
  ~RobotListener();
  RobotListener(const RobotListener&) = delete;
  RobotListener& operator=(const RobotListener&) = delete;

 private:
  struct Impl;
  Impl* impl;
};

class NetworkServer {
 public:
  WSADATA wsaData;
  int result;
  SOCKET listenSocket;  // own listening socket; INVALID_SOCKET in robot mode
  SOCKET clientSocket;
  sockaddr_in serverAddr;
  timeval pollTimeout;  // 0 s, 500 us
  // The message being received: start byte at 0, header at 1 to 5, payload
  // from 6; zero at first.
  BYTE recvBuffer[TCPHEADERLEN + TCPMSGMAXLEN];

  // A server of its own: initSocket binds SERVER_ADDRESS:SERVER_PORT itself
  // and connectToClient takes any peer.
  NetworkServer();
  // One robot's end: initSocket joins the process listener and
  // connectToClient takes only the connections kept for the robot's ticket
  // (RobotListener::expect).
  explicit NetworkServer(int robotTicket);

  int initSocket();
  // Waits for the connection; 0 connected, 1 accept failed. With
  // keepWaiting, waits in short steps and gives up (2) once it turns false.
  int connectToClient();
  int connectToClient(const std::atomic<bool>* keepWaiting);
  // At most one message per call: LINK_IDLE, LINK_POLL_FAILED, LINK_CLOSED,
  // or the bytes after the start byte, 5 + payload length.
  int dataFromClient();
  int dataToClient(char* data, unsigned long length);
  BYTE* getBuffer();
  // Closes the robot's connection only; the server may connect again.
  void closeClient();
  // Closes both sockets and ends this server's use of the socket layer.
  int closeAll();

  // Serves an already connected socket (tests and tools feed the framing
  // through a socket pair this way).
  void adoptClient(SOCKET s);
  // True when this server's robot has made a new connection meanwhile.
  bool robotReconnected();

 private:
  bool robotMode;
  bool started;  // WSAStartup succeeded and is not cleaned up yet
  int ticket;
  int readSome(BYTE* into, int want, bool afterStart);
  void linkLost();
};

#endif
