// Robot discovery by ICMP echo: requests broadcast on the robot network, and
// the distinct addresses that answered with a real echo reply.
#include "ICMP.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "LinkLog.h"
#include "Settings.h"
#include "sock_error.h"
#include "threads.h"

// ============================================================================
// The echo request
// ============================================================================

namespace {
// Identifier and sequence of the next request. They run on for the life of
// the process, so replies to an earlier discovery are told apart.
uint16_t nId = 1;
uint16_t nSeq = 1;

// The PC's own byte order, as the request carries its counters.
void putHost16(unsigned char* p, uint16_t v) { memcpy(p, &v, 2); }
void putHost32(unsigned char* p, uint32_t v) { memcpy(p, &v, 4); }
uint16_t getHost16(const unsigned char* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

const int kIcmpEchoReply = 0;
const int kIcmpEchoRequest = 8;
}  // namespace

unsigned short ICMP::in_cksum(unsigned short* data, int length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  uint32_t sum = 0;
  int i = 0;
  for (; i + 1 < length; i += 2) sum += getHost16(p + i);
  if (i < length) {
    unsigned char last[2] = {p[i], 0};
    sum += getHost16(last);
  }
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return (unsigned short)~sum;
}

void ICMP::buildEchoRequest(unsigned char* out, unsigned long ticks) {
  memset(out, 0, ICMP_ECHO_LEN);
  out[0] = kIcmpEchoRequest;
  out[1] = 0;
  putHost16(out + 4, nId++);
  putHost16(out + 6, nSeq++);
  putHost32(out + 12, (uint32_t)ticks);
  for (int i = 0; i < 32; i++) out[16 + i] = (unsigned char)(0x20 + i);
  // Stored in the order it was summed in: the standard checksum on the wire.
  putHost16(out + 2, in_cksum(reinterpret_cast<unsigned short*>(out), ICMP_ECHO_LEN));
}

// ============================================================================
// ICMP
// ============================================================================

ICMP::ICMP()
    : result(0), numRetries(16), icmpSocket(INVALID_SOCKET), started(false), socketOpen(false) {
  memset(&dest, 0, sizeof(dest));
  memset(&from, 0, sizeof(from));
  ownAddress.s_addr = 0;
  firstId = nId;
}

ICMP::~ICMP() {}

int ICMP::createICMP() {
  answers.clear();
  heard.clear();
  firstId = nId;
  ownAddress.s_addr = inet_addr(SERVER_ADDRESS);
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
    SocketError();
    return 1;
  }
  started = true;
  icmpSocket = wsa_socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (icmpSocket == INVALID_SOCKET) {
    if (WSAGetLastError() == WSAEACCES) {
      // A raw socket refused for want of privilege has the code of a refused
      // broadcast, whose text would mislead: the console and the log say
      // what is missing.
      const char* line = "Discovery needs root or CAP_NET_RAW\n";
      fputs(line, stdout);
      linkStatus(line);
    } else {
      SocketError();
    }
    return 1;
  }
  socketOpen = true;
  // Linux refuses a broadcast destination without it.
  if (wsa_setsockopt_int(icmpSocket, SOL_SOCKET, SO_BROADCAST, 1) == SOCKET_ERROR) {
    SocketError();
    return 1;
  }
  memset(&dest, 0, sizeof(dest));
  dest.sin_family = AF_INET;
  dest.sin_port = 0;
  return 0;
}

int ICMP::closeICMP() {
  if (socketOpen && closesocket(icmpSocket) == SOCKET_ERROR) SocketError();
  socketOpen = false;
  icmpSocket = INVALID_SOCKET;
  if (!started) return 0;  // never clean up a start-up that failed
  started = false;
  if (WSACleanup() != 0) {
    SocketError();
    return 1;
  }
  return 0;
}

int ICMP::waitFor(unsigned int socket, long micros) {
  return wsa_wait_readable((SOCKET)socket, micros);
}

int ICMP::WaitForEchoReply(unsigned int socket) { return waitFor(socket, ICMP_WAIT_MS * 1000L); }

int ICMP::SendEchoRequest(unsigned int socket, sockaddr_in* to) {
  static unsigned char echoReq[ICMP_ECHO_LEN];
  buildEchoRequest(echoReq, GetTickCount());
  result = wsa_sendto((SOCKET)socket, echoReq, ICMP_ECHO_LEN, to);
  if (result == SOCKET_ERROR) SocketError();
  return result;
}

int ICMP::RecvEchoReply(unsigned int socket, sockaddr_in* fromAddr, unsigned char* buf) {
  unsigned char local[ICMP_REPLY_BUF];
  int n = wsa_recvfrom((SOCKET)socket, buf ? buf : local, ICMP_REPLY_BUF, fromAddr);
  if (n == SOCKET_ERROR) SocketError();
  printf("received bytes: %d\n", n);
  return n;
}

bool ICMP::isOurReply(const unsigned char* d, int length, in_addr source) {
  if (source.s_addr == ownAddress.s_addr) return false;
  if (length < 20) return false;
  int ihl = (d[0] & 0x0F) * 4;
  if (ihl < 20 || length < ihl + 8) return false;
  if (d[ihl] != kIcmpEchoReply) return false;
  uint16_t id = getHost16(d + ihl + 4);
  // Sent by this discovery: between its first identifier and the next one.
  return (uint16_t)(id - firstId) < (uint16_t)(nId - firstId);
}

bool ICMP::recordAnswer(in_addr source) {
  const unsigned char* o = reinterpret_cast<const unsigned char*>(&source.s_addr);
  bool known = memberOfIPs(source) || (o[0] == 127 && !answers.empty());
  if (known) return false;
  if (source.s_addr == htonl(INADDR_LOOPBACK)) return false;
  if ((int)answers.size() >= ICMP_MAX_ANSWERS) {
    if (!answered(source) && o[0] != 127) heard.push_back(source);
    return false;
  }
  answers.push_back(source);
  return true;
}

bool ICMP::answered(in_addr a) {
  if (memberOfIPs(a)) return true;
  for (const in_addr& x : heard)
    if (x.s_addr == a.s_addr) return true;
  return false;
}

int ICMP::receiveAnswers(uint64_t deadline, bool untilFirst) {
  unsigned char reply[ICMP_REPLY_BUF];
  int got = 0;
  for (;;) {
    uint64_t now = vx_monotonic_micros();
    long left = now < deadline ? (long)(deadline - now) : 0;
    int w = left > 0 ? waitFor((unsigned)icmpSocket, left) : 0;
    if (w == SOCKET_ERROR) return SOCKET_ERROR;
    if (w == 0) return got;
    int n = RecvEchoReply((unsigned)icmpSocket, &from, reply);
    // A failed receive, a stray datagram or our own request is no answer.
    if (n == SOCKET_ERROR || !isOurReply(reply, n, from.sin_addr)) continue;
    recordAnswer(from.sin_addr);
    got = 1;
    if (untilFirst) return got;
  }
}

int ICMP::sendEcho(char* address) {
  dest.sin_addr.s_addr = inet_addr(address);
  int replies = 0;
  bool anySent = false;
  for (int attempt = 0; attempt < numRetries; attempt++) {
    if (SendEchoRequest((unsigned)icmpSocket, &dest) != SOCKET_ERROR) anySent = true;
    printf("retry:%d\n", attempt);
    // The first real answer ends the wait; without one the discovery is over.
    int first = receiveAnswers(vx_monotonic_micros() + ICMP_WAIT_MS * 1000ull, true);
    if (first == SOCKET_ERROR) {
      SocketError();
      return -1;  // the discovery failed: that says nothing about the robots
    }
    if (first == 0) {
      linkStatus("TimeOut\n");
      return anySent ? replies : -1;
    }
    replies++;
    // The pause after the answer reads everything else that arrives: every
    // robot answers each broadcast, and one read per attempt would leave the
    // rest queued, so a robot that answers late would never be reached.
    if (receiveAnswers(vx_monotonic_micros() + ICMP_PAUSE_MS * 1000ull, false) == SOCKET_ERROR) {
      SocketError();
      return -1;
    }
  }
  return replies;
}

in_addr ICMP::getIP(int i) { return answers[(size_t)i]; }

int ICMP::getIP_String(int i, char* text) {
  const unsigned char* o = reinterpret_cast<const unsigned char*>(&answers[(size_t)i].s_addr);
  return sprintf(text, "%d.%d.%d.%d", o[0], o[1], o[2], o[3]);
}

int ICMP::getIDofIP(int i) {
  return reinterpret_cast<const unsigned char*>(&answers[(size_t)i].s_addr)[3];
}

int ICMP::getNumberOfAnswers() { return (int)answers.size(); }

int ICMP::compareIP(in_addr a, in_addr b) { return a.s_addr == b.s_addr ? 0 : 1; }

void ICMP::setRetries(int n) { numRetries = n; }

bool ICMP::memberOfIPs(in_addr a) {
  for (const in_addr& x : answers)
    if (x.s_addr == a.s_addr) return true;
  return false;
}
