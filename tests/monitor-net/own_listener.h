// A listening socket of the test's own on SERVER_ADDRESS:SERVER_PORT, set up
// step by step as the process listener does it, with its own start of the
// socket layer and without an accept thread: it holds the port, or shows how
// taking the port fails.
#ifndef VX_TEST_OWN_LISTENER_H
#define VX_TEST_OWN_LISTENER_H

#include "LinkLog.h"
#include "RobotListener.h"
#include "sock_error.h"
#include "winsock.h"

struct OwnListener {
  SOCKET listenSocket = INVALID_SOCKET;
  sockaddr_in serverAddr = {};
  bool started = false;

  // 0 listening; 1 a step failed (its error text printed, the last error set).
  int initSocket() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0) {
      SocketError();
      return 1;
    }
    started = true;
    linkLog("Winsock started\n");
    return listenOnServerAddress(&listenSocket, &serverAddr, 1, false);
  }

  void closeAll() {
    if (listenSocket != INVALID_SOCKET) closesocket(listenSocket);
    listenSocket = INVALID_SOCKET;
    if (started) WSACleanup();
    started = false;
  }
};

#endif
