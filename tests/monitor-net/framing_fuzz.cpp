// libFuzzer target: any byte stream from a robot, through the framing and the
// display-command decoder onto a real panel, up to the end of the stream.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetworkServer.h"
#include "Robot.h"
#include "message.h"

namespace {
Robot* robot;
Message* msg;
int homeDir = -1;     // the fuzzer's own working directory (its corpus paths)
int scratchDir = -1;  // where position reports append to messagelog.txt
char scratchPath[] = "/tmp/vigilon-fuzz-XXXXXX";

// At the end of a run the scratch folder goes; a crash ends the process
// without exit handlers, and the folder stays.
void removeScratch() {
  unlinkat(scratchDir, "messagelog.txt", 0);
  rmdir(scratchPath);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The link's diagnostics would drown the fuzzer's own output.
  if (!freopen("/dev/null", "w", stdout)) return 0;
  if (mkdtemp(scratchPath)) {
    scratchDir = open(scratchPath, O_RDONLY | O_DIRECTORY);
    atexit(removeScratch);
  }
  homeDir = open(".", O_RDONLY | O_DIRECTORY);
  WSADATA d;
  WSAStartup(MAKEWORD(2, 0), &d);
  in_addr a;
  a.s_addr = htonl(0x7F00000B);
  robot = new Robot(11, a, nullptr, false);
  msg = new Message;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  int big = 1 << 21;
  setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
  size_t at = 0;
  while (at < size) {
    ssize_t n = send(fds[1], data + at, size - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += (size_t)n;
  }
  shutdown(fds[1], SHUT_WR);  // the stream ends: no wait for a stalled robot

  NetworkServer server;
  server.adoptClient(fds[0]);
  for (int i = 0; i < 100000; i++) {
    int r = server.dataFromClient();
    if (r == LINK_CLOSED || r == LINK_POLL_FAILED) break;
    if (r <= 0) continue;
    memcpy(msg->rawCopy, server.getBuffer(), TCPMSGMAXLEN);
    msg->setHeader();
    if (msg->type != OS) continue;
    bool pose = msg->rawCopy[6] == CODEVWPosition && scratchDir >= 0 && homeDir >= 0;
    if (pose && fchdir(scratchDir) != 0) continue;
    msg->processOSMSG(robot);
    if (pose && fchdir(homeDir) != 0) abort();
  }
  server.closeClient();
  close(fds[1]);
  return 0;
}
