// One robot's end of its TCP link: a NetworkServer takes the connection the
// process listener (RobotListener) kept for its robot, frames the byte stream
// into messages (Frame.h) and sends key messages back.
#ifndef VIGILON_NETWORK_SERVER_H
#define VIGILON_NETWORK_SERVER_H

#include <stdint.h>
#include <sys/time.h>

#include <atomic>

#include "Frame.h"
#include "vantix_types.h"
#include "winsock.h"

// Results of NetworkServer::dataFromClient besides a message (> 0).
enum {
  LINK_IDLE = 0,          // nothing arrived within the poll time-out
  LINK_POLL_FAILED = -1,  // the poll failed; nothing was read
  LINK_CLOSED = -2        // the robot closed or broke the link, or stalled
};

// What NetworkServer::waitForData saw, as bits; 0 when the time ran out.
enum { LINK_DATA = 1, LINK_WOKEN = 2 };

// Results of NetworkServer::connectToClient.
enum { LINK_CONNECTED = 0, LINK_ACCEPT_FAILED = 1, LINK_GIVEN_UP = 2 };

// A message must have come whole this long after its start byte: a robot that
// stops, or trickles bytes, in the middle of a message is dropped like a
// closed link, so a stuck robot cannot block its worker for ever.
enum { LINK_STALL_MS = 3000 };

class NetworkServer {
 public:
  WSADATA wsaData;
  int result;
  SOCKET clientSocket;
  timeval pollTimeout;  // 0 s, 500 us
  // The message being received: start byte at 0, header at 1 to 5, payload
  // from 6; zero at first.
  BYTE recvBuffer[TCPHEADERLEN + TCPMSGMAXLEN];

  // A server without a robot: it is fed a connected socket (adoptClient).
  NetworkServer();
  // One robot's end: initSocket joins the process listener and
  // connectToClient takes only the connections kept for the robot's ticket
  // (RobotListener::expect).
  explicit NetworkServer(int robotTicket);

  // Starts the socket layer and, for a robot, the process listener. 0 ok,
  // 1 a step failed (its error text printed).
  int initSocket();
  // Waits for the robot's connection: 0 connected; 1 no robot to wait for.
  // With keepWaiting, waits in short steps and gives up (2) once it turns
  // false.
  int connectToClient();
  int connectToClient(const std::atomic<bool>* keepWaiting);
  // At most one message per call: LINK_IDLE, LINK_POLL_FAILED, LINK_CLOSED,
  // or the bytes after the start byte, 5 + payload length.
  int dataFromClient();
  // Sleeps until the robot's stream has data (LINK_DATA), wakeFd is readable
  // (LINK_WOKEN, both may be set), or timeoutMs pass (0). wakeFd < 0: the
  // stream only. LINK_POLL_FAILED when the wait failed.
  int waitForData(int wakeFd, int timeoutMs);
  int dataToClient(char* data, unsigned long length);
  BYTE* getBuffer();
  // Closes the robot's connection only; the server may connect again.
  void closeClient();
  // Closes the connection and ends this server's use of the socket layer.
  int closeAll();

  // Serves an already connected socket (tests and tools feed the framing
  // through a socket pair this way).
  void adoptClient(SOCKET s);
  // True when this server's robot has made a new connection meanwhile. A
  // link that waits inside a message gives way to it within a tenth of a
  // second (the message is dropped with the link); otherwise the worker
  // looks after each message.
  bool robotReconnected();

 private:
  bool started;  // WSAStartup succeeded and is not cleaned up yet
  int ticket;    // 0 without a robot
  int readSome(BYTE* into, int want, uint64_t deadline);
  void linkLost();
};

#endif
