// Robot discovery: ICMP echo requests broadcast on the robot network, and the
// list of distinct addresses that answered with a real echo reply.
#ifndef ICMP_H
#define ICMP_H

#include <netinet/in.h>

#include <vector>

#include "Settings.h"
#include "winsock.h"

enum {
  ICMP_ECHO_LEN = 48,    // bytes of one echo request
  ICMP_REPLY_BUF = 324,  // bytes read per reply, IP header included
  ICMP_WAIT_MS = 3000,   // wait for a reply per attempt
  ICMP_PAUSE_MS = 100,   // after an attempt's first reply, the others are read this long
  ICMP_MAX_ANSWERS = 16  // most answers, most robots
};

class ICMP {
 public:
  std::vector<in_addr> answers;
  int result;
  int numRetries;
  SOCKET icmpSocket;
  sockaddr_in dest;
  sockaddr_in from;

  ICMP();
  ~ICMP();

  // Clears the answers, starts the socket layer and opens the raw socket.
  // 0 ok; 1 failure (its error text printed).
  int createICMP();
  // Runs the attempts against the dotted address; returns the number of
  // attempts that got a reply. Negative when the discovery failed: no
  // request could be sent, or waiting for replies failed.
  int sendEcho(char* address);
  // Releases the socket and this discovery's start-up of the socket layer.
  // 0 ok, 1 the clean-up failed.
  int closeICMP();

  in_addr getIP(int i);
  int getIP_String(int i, char* text);
  int getIDofIP(int i);
  int getNumberOfAnswers();
  int compareIP(in_addr a, in_addr b);
  void setRetries(int n);
  bool memberOfIPs(in_addr a);
  // Whether a answered at all: recorded, or heard after the list was full.
  bool answered(in_addr a);

  int SendEchoRequest(unsigned int socket, sockaddr_in* to);
  // Reads one datagram; returns the byte count or SOCKET_ERROR. buf (if not
  // null) receives at most ICMP_REPLY_BUF bytes of it.
  int RecvEchoReply(unsigned int socket, sockaddr_in* from, unsigned char* buf = nullptr);
  int WaitForEchoReply(unsigned int socket);
  static unsigned short in_cksum(unsigned short* data, int length);

  // Whether a received datagram (IP header included) is a real answer: an
  // echo reply carrying an identifier this discovery sent, and not from the
  // PC's own address.
  bool isOurReply(const unsigned char* datagram, int length, in_addr source);
  // The recording rule for one answering address: appends it unless it is
  // recorded already, loopback, or the list is full. True when appended. An
  // address the full list leaves out is still noted as heard (answered()).
  bool recordAnswer(in_addr source);

  // Builds the next echo request into out (ICMP_ECHO_LEN bytes) with the
  // given tick count, advancing the identifier and sequence counters.
  static void buildEchoRequest(unsigned char* out, unsigned long ticks);

 private:
  // Distinct addresses that answered once the list was full: a known robot
  // among them is still there.
  std::vector<in_addr> heard;
  bool started;  // this discovery's WSAStartup succeeded
  bool socketOpen;
  in_addr ownAddress;
  unsigned short firstId;  // identifier of this discovery's first request
  int waitFor(unsigned int socket, long micros);
  // Reads datagrams until the deadline (a monotonic time in microseconds),
  // recording every real answer; with untilFirst it returns at the first.
  // 1 an answer came, 0 none did, SOCKET_ERROR the wait failed.
  int receiveAnswers(uint64_t deadline, bool untilFirst);
};

#endif
