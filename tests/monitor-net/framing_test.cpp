// Framing of the robot link: the start-byte hunt, split headers, lengths from
// 0 to 65535, a C6 inside a payload, a link that closes, resets or stalls at
// each phase of a message, and one that trickles or is replaced inside one.
#include <gtest/gtest.h>

#include <FL/Fl_Browser.H>

#include <chrono>
#include <random>
#include <thread>

#include "Log.h"
#include "capture.h"
#include "font_leaks.h"
#include "link_pair.h"
#include "message.h"
#include "private_net.h"
#include "Robot.h"
#include "RobotListener.h"
#include "WindowHooks.h"
#include "Worker.h"

namespace {

using Clock = std::chrono::steady_clock;

Fl_Browser* logBrowser() {
  static Fl_Browser* b = [] {
    Fl_Browser* x = new Fl_Browser(0, 0, 100, 100);
    installWindowHooks();  // as the main window does: link lines reach the log
    logDisplay.setOutput(x);
    return x;
  }();
  return b;
}

int countLog(const char* line) {
  // A worker's lines reach the browser with the GUI thread's next frame;
  // this thread plays both.
  logDisplay.addQueued();
  int n = 0;
  for (int i = 1; i <= logBrowser()->size(); i++) {
    std::string text = logBrowser()->text(i);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    n += text == line;
  }
  return n;
}

// Calls dataFromClient until it reports something other than idle.
int nextResult(NetworkServer& s, int maxIdle = 4000) {
  int r = 0;
  for (int i = 0; i < maxIdle && r == 0; i++) r = s.dataFromClient();
  return r;
}

long long msSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

Bytes payloadOf(NetworkServer& s, int n) { return Bytes(s.getBuffer() + 6, s.getBuffer() + 6 + n); }

Bytes pattern(int n, int seed) {
  Bytes b(n);
  for (int i = 0; i < n; i++) b[i] = (unsigned char)(i * 13 + seed);
  return b;
}

TEST(Framing, LeadingJunkIsSkipped) {
  LinkPair p;
  writeAll(p.robot, hex("00 12 C6 01 00 05 00 02 06 41"));
  int r = -1;
  std::string out = captureStdout([&] { r = nextResult(p.server); });
  EXPECT_EQ(r, 7);
  Message m;
  memcpy(m.rawCopy, p.server.getBuffer(), TCPMSGMAXLEN);
  m.setHeader();
  EXPECT_EQ(m.type, 1);
  EXPECT_EQ(m.to, 0);
  EXPECT_EQ(m.from, 5);
  EXPECT_EQ(m.length, 2);
  EXPECT_EQ(payloadOf(p.server, 2), hex("06 41"));
  EXPECT_EQ(out, "recv Bytes:5\t0100050002\nPart2 of Message\nmesgreceived\n");
}

TEST(Framing, SplitHeaderGivesTwoReceiveLines) {
  LinkPair p;
  std::thread robot([&] {
    writeAll(p.robot, hex("C6 01 00"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    writeAll(p.robot, hex("05 00 02 06 41"));
  });
  int r = -1;
  std::string out = captureStdout([&] { r = nextResult(p.server); });
  robot.join();
  EXPECT_EQ(r, 7);
  EXPECT_EQ(out, "recv Bytes:2\t0100\nrecv Bytes:3\t050002\nPart2 of Message\nmesgreceived\n");
}

TEST(Framing, EmptyPayload) {
  LinkPair p;
  writeAll(p.robot, message(3, {}));
  int r = -1;
  std::string out = captureStdout([&] { r = nextResult(p.server); });
  EXPECT_EQ(r, 5);
  EXPECT_NE(out.find("Part2 of Message\nmesgreceived\n"), std::string::npos);
}

TEST(Framing, IdleLinkReturnsNothingAtOnce) {
  LinkPair p;
  auto t0 = Clock::now();
  EXPECT_EQ(p.server.dataFromClient(), LINK_IDLE);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(200));  // 0.5 ms, generously
}

TEST(Framing, JunkWithoutStartByteLeavesTheCall) {
  LinkPair p;
  writeAll(p.robot, hex("01 02 03 04"));
  EXPECT_EQ(p.server.dataFromClient(), LINK_IDLE);
  writeAll(p.robot, message(2, hex("AA")));
  EXPECT_EQ(nextResult(p.server), 6);
}

TEST(Framing, WholePictureInRandomPieces) {
  LinkPair p;
  Bytes payload = pattern(14402, 3);
  Bytes m = message(1, payload);
  ASSERT_EQ(m[4], 0x38);
  ASSERT_EQ(m[5], 0x42);
  std::thread robot([&] {
    std::mt19937 rng(1);
    size_t at = 0;
    while (at < m.size()) {
      size_t n = std::min(m.size() - at, (size_t)(1 + rng() % 3000));
      writeAll(p.robot, Bytes(m.begin() + (long)at, m.begin() + (long)(at + n)));
      at += n;
      std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 5));
    }
  });
  int r = -1;
  captureStdout([&] { r = nextResult(p.server); });
  robot.join();
  EXPECT_EQ(r, 14407);
  EXPECT_EQ(payloadOf(p.server, 14402), payload);
}

// Lengths at and above the buffer: what fits is kept, the rest is dropped,
// and the message after it is found where it starts.
TEST(Framing, OversizedMessagesKeepTheirFramingAndTheBuffer) {
  for (int length : {14434, 14435, 20000, 65535}) {
    LinkPair p;
    Bytes payload = pattern(length, length);
    std::thread robot([&] {
      writeAll(p.robot, message(2, payload));
      writeAll(p.robot, message(1, hex("06 42")));
    });
    int r = -1;
    captureStdout([&] { r = nextResult(p.server); });
    EXPECT_EQ(r, 5 + length) << length;
    int kept = std::min(length, (int)TCPMSGMAXLEN);
    EXPECT_EQ(payloadOf(p.server, kept), Bytes(payload.begin(), payload.begin() + kept)) << length;
    captureStdout([&] { r = nextResult(p.server); });
    robot.join();
    EXPECT_EQ(r, 7) << length;
    EXPECT_EQ(payloadOf(p.server, 2), hex("06 42")) << length;
  }
}

TEST(Framing, StartByteInsideAPayloadHasNoMeaning) {
  LinkPair p;
  writeAll(p.robot, message(1, hex("07 C6 C6 01 00 05 00")));
  writeAll(p.robot, message(1, hex("06 43")));
  captureStdout([&] {
    EXPECT_EQ(nextResult(p.server), 12);
    EXPECT_EQ(payloadOf(p.server, 7), hex("07 C6 C6 01 00 05 00"));
    EXPECT_EQ(nextResult(p.server), 7);
    EXPECT_EQ(payloadOf(p.server, 2), hex("06 43"));
  });
}

// The link ends at each phase of a message, orderly or with a reset: the
// call reports the link closed at once, logs one line, and does not loop.
TEST(Framing, LinkEndingAtEachPhase) {
  struct Phase {
    const char* name;
    const char* before;
  } phases[] = {
      {"idle", ""},
      {"hunt", "00 11 22"},
      {"header", "C6 01 00"},
      {"after header", "C6 01 00 05 00 0A"},
      {"body", "C6 01 00 05 00 0A 01 02 03"},
  };
  bool tcp = enterPrivateNetwork();
  for (bool reset : {false, true}) {
    if (reset && !tcp) continue;  // a reset needs TCP, TCP a namespace of our own
    for (const Phase& ph : phases) {
      SCOPED_TRACE(std::string(ph.name) + (reset ? " reset" : " close"));
      LinkPair* p = reset ? new LinkPair(true) : new LinkPair();
      ASSERT_GE(p->robot, 0);
      logBrowser()->clear();
      writeAll(p->robot, hex(ph.before));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (reset)
        p->reset();
      else
        p->closeRobot();
      auto t0 = Clock::now();
      int r = 0;
      captureStdout([&] { r = nextResult(p->server); });
      EXPECT_EQ(r, LINK_CLOSED);
      EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000));
      EXPECT_EQ(countLog("Server disconnected.."), 1);
      EXPECT_EQ(p->server.clientSocket, INVALID_SOCKET);
      // Nothing more is read from a closed link.
      std::string out = captureStdout([&] { r = p->server.dataFromClient(); });
      EXPECT_EQ(r, LINK_POLL_FAILED);
      EXPECT_EQ(countLog("Server disconnected.."), 1);
      delete p;
    }
  }
}

// A robot that stops inside a message, or trickles a byte now and then (each
// well within the limit of a read), is dropped once the message has taken
// the stall limit.
TEST(Framing, RobotStallingOrTricklingInAMessageIsDropped) {
  struct Case {
    const char* name;
    const char* before;
    int gapMs;  // then one more byte this often; 0: nothing more
  } cases[] = {
      {"stops", "C6 01 00 05 00 10 01 02", 0},
      {"trickles", "C6 01 00 05 EA 60", 400},  // 60000 bytes promised
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkPair p;
    writeAll(p.robot, hex(c.before));
    // Trickles for far longer than the limit, unless the link is dropped.
    std::thread robot([&] {
      for (int i = 0; c.gapMs > 0 && i < 25; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
        if (!writeAll(p.robot, hex("00"))) break;
      }
    });
    auto t0 = Clock::now();
    int r = 0;
    std::string out = captureStdout([&] { r = nextResult(p.server); });
    long long took = msSince(t0);
    robot.join();
    EXPECT_EQ(r, LINK_CLOSED);
    EXPECT_GE(took, LINK_STALL_MS - 100);
    EXPECT_LT(took, LINK_STALL_MS + 3000);
    EXPECT_NE(out.find("stalled"), std::string::npos);
  }
}

// A new connection from the robot's address replaces a link that waits
// inside a message at once, not when the message's time is up; the new link
// carries the robot's messages.
TEST(Framing, NewConnectionReplacesALinkWaitingInsideAMessage) {
  REQUIRE_PRIVATE_NET();
  setenv("VIGILON_SERVER_ADDRESS", "127.0.0.1", 1);
  logBrowser();  // link lines reach the log
  ASSERT_EQ(RobotListener::process().start(), 0);
  in_addr a;
  inet_pton(AF_INET, "127.0.0.52", &a);
  int ticket = RobotListener::process().expect(a);
  NetworkServer server(ticket);
  // Waits until the listener holds a connection for the ticket, then takes it.
  auto take = [&] {
    for (int i = 0; i < 500 && !RobotListener::process().pending(ticket); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return RobotListener::process().pending(ticket) && server.connectToClient() == LINK_CONNECTED;
  };
  int first = connectFrom("127.0.0.52");
  ASSERT_GE(first, 0);
  ASSERT_TRUE(take());
  writeAll(first, hex("C6 01 00 05 EA 60 01 02"));
  int second = -1;
  std::thread robot([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    second = connectFrom("127.0.0.52");
  });
  auto t0 = Clock::now();
  int r = 0;
  std::string out = captureStdout([&] { r = nextResult(server); });
  long long took = msSince(t0);
  robot.join();
  EXPECT_EQ(r, LINK_CLOSED);
  EXPECT_LT(took, LINK_STALL_MS - 1000);
  EXPECT_NE(out.find("connected again in the middle of a message"), std::string::npos) << out;
  ASSERT_GE(second, 0);
  ASSERT_TRUE(take());
  writeAll(second, message(1, hex("06 41")));
  captureStdout([&] { r = nextResult(server); });
  EXPECT_EQ(r, 7);
  EXPECT_EQ(payloadOf(server, 2), hex("06 41"));
  close(first);
  close(second);
  server.closeAll();
  RobotListener::process().forget(ticket);
  RobotListener::process().stop();
}

TEST(Message, WriterAndHeader) {
  Message m;
  unsigned char payload[2] = {0x0A, 0x04};
  unsigned char out[8];
  EXPECT_EQ(m.sendMSG(1, 7, 0, 2, payload, out), 8);
  EXPECT_EQ(Bytes(out, out + 8), hex("C6 01 07 00 00 02 0A 04"));

  Bytes raw = hex("C6 01 00 05 01 2C");
  memcpy(m.rawCopy, raw.data(), raw.size());
  m.setHeader();
  EXPECT_EQ(m.type, 1);
  EXPECT_EQ(m.to, 0);
  EXPECT_EQ(m.from, 5);
  EXPECT_EQ(m.lengthHigh, 1);
  EXPECT_EQ(m.lengthLow, 0x2C);
  EXPECT_EQ(m.length, 300);
}

TEST(Message, BuffersStartZeroed) {
  Message* m = new Message;
  for (int i = 0; i < TCPMSGMAXLEN; i++) ASSERT_EQ(m->rawCopy[i], 0);
  delete m;
  NetworkServer* s = new NetworkServer;
  for (int i = 0; i < 6 + TCPMSGMAXLEN; i++) ASSERT_EQ(s->recvBuffer[i], 0);
  delete s;
}

TEST(Message, KeyMessageBytes) {
  unsigned char out[8];
  for (int key : {1, 4, 0x10, 0x40}) {
    EXPECT_EQ(keyMessage((BYTE)key, out), 8);
    Bytes expect = hex("C6 01 07 00 00 02 0A");
    expect.push_back((unsigned char)key);
    EXPECT_EQ(Bytes(out, out + 8), expect);
  }
}

}  // namespace
