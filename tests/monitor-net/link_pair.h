// Both ends of one robot link inside a test: the robot's end as a plain
// descriptor, Vigilon's end adopted by a NetworkServer.
#ifndef VX_TEST_LINK_PAIR_H
#define VX_TEST_LINK_PAIR_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "NetworkServer.h"
#include "Settings.h"

using Bytes = std::vector<unsigned char>;

inline Bytes hex(const std::string& s) {
  Bytes b;
  for (size_t i = 0; i + 1 < s.size() + 1;) {
    while (i < s.size() && s[i] == ' ') i++;
    if (i >= s.size()) break;
    b.push_back((unsigned char)std::stoi(s.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return b;
}

inline Bytes message(int type, const Bytes& payload, int length = -1) {
  if (length < 0) length = (int)payload.size();
  Bytes m = {0xC6, (unsigned char)type, 0, 5, (unsigned char)(length >> 8), (unsigned char)length};
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

inline bool writeAll(int fd, const Bytes& b) {
  size_t at = 0;
  while (at < b.size()) {
    ssize_t n = send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += (size_t)n;
  }
  return true;
}

// A robot's connection to the listener on 127.0.0.1 from the local address
// from (the test is in a network namespace of its own); -1 if none came
// within two seconds.
inline int connectFrom(const char* from) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in me = {};
  me.sin_family = AF_INET;
  inet_pton(AF_INET, from, &me.sin_addr);
  if (bind(fd, (sockaddr*)&me, sizeof(me)) != 0) return -1;
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(SERVER_PORT);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  for (int i = 0; i < 200; i++) {
    if (connect(fd, (sockaddr*)&to, sizeof(to)) == 0) return fd;
    usleep(10000);
  }
  return -1;
}

struct LinkPair {
  int robot = -1;
  NetworkServer server;

  // A socket pair: no network at all.
  LinkPair() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 0), &d);
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      int big = 1 << 20;
      setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
      setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
      server.adoptClient(fds[0]);
      robot = fds[1];
    }
  }

  // A TCP connection on loopback (the caller is in a namespace of its own).
  explicit LinkPair(bool tcp) {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 0), &d);
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (bind(l, (sockaddr*)&a, sizeof(a)) != 0 || listen(l, 1) != 0 ||
        getsockname(l, (sockaddr*)&a, &len) != 0) {
      close(l);
      return;
    }
    robot = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(robot, (sockaddr*)&a, sizeof(a)) != 0) return;
    server.adoptClient(accept(l, nullptr, nullptr));
    close(l);
  }

  ~LinkPair() {
    if (robot >= 0) close(robot);
    server.closeAll();
    WSACleanup();
  }

  void reset() {
    linger lg = {1, 0};
    setsockopt(robot, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
    close(robot);
    robot = -1;
  }
  void closeRobot() {
    close(robot);
    robot = -1;
  }
};

#endif
