// Discovery's bytes and rules without a network: the first echo request, the
// checksum, the recording rule and which datagrams count as answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "ICMP.h"
#include "link_pair.h"

namespace {

in_addr addr(const char* a) {
  in_addr x;
  inet_pton(AF_INET, a, &x);
  return x;
}

// Must run first in this program: the counters run on for its whole life.
TEST(EchoRequest, FirstRequestOfTheProcess) {
  unsigned char req[ICMP_ECHO_LEN];
  ICMP::buildEchoRequest(req, 0);
  Bytes expect = hex("08 00 02 FD 01 00 01 00 00 00 00 00 00 00 00 00");
  for (int i = 0; i < 32; i++) expect.push_back((unsigned char)(0x20 + i));
  EXPECT_EQ(Bytes(req, req + 48), expect);

  // The counters go on, and the checksum stays right.
  ICMP::buildEchoRequest(req, 0x01020304);
  EXPECT_EQ(Bytes(req + 4, req + 8), hex("02 00 02 00"));
  EXPECT_EQ(Bytes(req + 12, req + 16), hex("04 03 02 01"));
  EXPECT_EQ(ICMP::in_cksum(reinterpret_cast<unsigned short*>(req), 48), 0);
}

TEST(EchoRequest, ChecksumTable) {
  struct Row {
    const char* data;
    unsigned short sum;  // as the function returns it: in the PC's byte order
  } rows[] = {
      {"", 0xFFFF},
      {"00 00", 0xFFFF},
      {"FF FF", 0x0000},
      {"01", 0xFFFE},  // odd byte: padded with a zero byte
      {"01 02", 0xFDFE},
      {"01 02 03", 0xFDFB},
      // RFC 1071's example: 00 01 f2 03 f4 f5 f6 f7 sums to ddf2 (one's
      // complement 220d), read in the PC's order the bytes swap.
      {"00 01 F2 03 F4 F5 F6 F7", 0x0D22},
      {"FF FF FF FF FF FF", 0x0000},  // carries fold back in
  };
  for (const Row& r : rows) {
    Bytes b = hex(r.data);
    b.push_back(0xEE);  // never read: the length stops before it
    EXPECT_EQ(ICMP::in_cksum(reinterpret_cast<unsigned short*>(b.data()), (int)b.size() - 1), r.sum)
        << r.data;
  }
}

TEST(Discovery, RecordingRule) {
  ICMP icmp;
  struct Step {
    const char* from;
    bool recorded;
  } steps[] = {
      {"127.0.0.1", false},    // never
      {"127.0.0.2", true},     // while nothing is recorded
      {"10.213.0.11", true},   //
      {"127.0.0.3", false},    // loopback once anything is recorded
      {"10.213.0.11", false},  // duplicate
      {"10.213.0.12", true},
  };
  for (const Step& s : steps) EXPECT_EQ(icmp.recordAnswer(addr(s.from)), s.recorded) << s.from;
  EXPECT_EQ(icmp.getNumberOfAnswers(), 3);
  EXPECT_EQ(icmp.getIDofIP(1), 11);
  char text[16];
  EXPECT_EQ(icmp.getIP_String(2, text), 11);
  EXPECT_STREQ(text, "10.213.0.12");
  EXPECT_TRUE(icmp.memberOfIPs(addr("127.0.0.2")));
  EXPECT_EQ(icmp.compareIP(addr("1.2.3.4"), addr("1.2.3.4")), 0);
  EXPECT_EQ(icmp.compareIP(addr("1.2.3.4"), addr("1.2.3.5")), 1);

  ICMP full;
  for (int i = 1; i <= 17; i++) {
    std::string a = "10.213.0." + std::to_string(10 + i);
    EXPECT_EQ(full.recordAnswer(addr(a.c_str())), i <= 16) << a;
  }
  EXPECT_EQ(full.getNumberOfAnswers(), 16);
  // The 17th is left out of the list, yet it answered.
  EXPECT_FALSE(full.memberOfIPs(addr("10.213.0.27")));
  EXPECT_TRUE(full.answered(addr("10.213.0.27")));
  EXPECT_TRUE(full.answered(addr("10.213.0.11")));
  EXPECT_FALSE(full.answered(addr("10.213.0.28")));
  EXPECT_FALSE(full.recordAnswer(addr("127.0.0.5")));
  EXPECT_FALSE(full.answered(addr("127.0.0.5")));
}

// An IPv4 datagram carrying an ICMP message of the given type and identifier.
Bytes datagram(int type, unsigned short id) {
  Bytes d = hex("45 00 00 44 00 00 40 00 40 01 00 00 0A D5 00 0B 0A D5 00 01");
  Bytes icmp(48, 0);
  icmp[0] = (unsigned char)type;
  memcpy(&icmp[4], &id, 2);
  d.insert(d.end(), icmp.begin(), icmp.end());
  return d;
}

TEST(Discovery, OnlyRealAnswersCount) {
  setenv("VIGILON_SERVER_ADDRESS", "10.213.0.1", 1);
  ICMP icmp;
  icmp.createICMP();  // may fail without the capability; the rules need no socket
  icmp.closeICMP();
  unsigned char req[ICMP_ECHO_LEN];
  ICMP::buildEchoRequest(req, 0);
  unsigned short sent;
  memcpy(&sent, req + 4, 2);
  in_addr robot = addr("10.213.0.11");

  Bytes reply = datagram(0, sent);
  EXPECT_TRUE(icmp.isOurReply(reply.data(), (int)reply.size(), robot));
  Bytes request = datagram(8, sent);  // our own broadcast, or a host pinging us
  EXPECT_FALSE(icmp.isOurReply(request.data(), (int)request.size(), robot));
  EXPECT_FALSE(icmp.isOurReply(reply.data(), (int)reply.size(), addr("10.213.0.1")));
  Bytes stranger = datagram(0, (unsigned short)(sent + 100));
  EXPECT_FALSE(icmp.isOurReply(stranger.data(), (int)stranger.size(), robot));
  Bytes old = datagram(0, (unsigned short)(sent - 1));  // before this discovery
  EXPECT_FALSE(icmp.isOurReply(old.data(), (int)old.size(), robot));
  Bytes unreachable = datagram(3, sent);
  EXPECT_FALSE(icmp.isOurReply(unreachable.data(), (int)unreachable.size(), robot));
  EXPECT_FALSE(icmp.isOurReply(reply.data(), 24, robot));  // cut short
  Bytes options = reply;
  options[0] = 0x46;  // an IP header of 24 bytes: the ICMP type is then 4 further
  EXPECT_FALSE(icmp.isOurReply(options.data(), (int)options.size(), robot));
}

}  // namespace
