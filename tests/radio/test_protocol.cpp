// Token-ring protocol of one station against a fake port: turns, frames
// sent, ring map, queues, election and the master side.
#include <gtest/gtest.h>

#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "coding.h"
#include "frame_util.h"
#include "radio.h"
#include "radio_state.h"
#include "sysradio.h"

namespace {

// What the protocol did to the port, in order: "RTS+", "RTS-", "flushin",
// "flushout" and "bytes:N" for a run of N bytes written.
struct FakePort {
  // Bytes the station will read, front first; hear() appends whole encoded frames here and the
  // read callback pops one byte per call.
  std::deque<BYTE> in;
  // Every byte the station wrote, kept in order so that frames_sent() can decode them afterwards.
  std::vector<BYTE> out;
  std::vector<std::string> events;
  // While set, both count callbacks report -254 and the write callback returns 3 without recording
  // anything, so that a failing port can be simulated mid-turn.
  bool broken = false;
  int pending_out = 0;  // what the output count reports besides errors

  // Consecutive writes merge into one "bytes:N" entry: three writes in a row give "bytes:3", and
  // any other event between them starts a new run.
  void event(const std::string& e) {
    if (e == "byte") {
      // rfind with position 0 is a prefix test, so only a run entry is extended.
      if (!events.empty() && events.back().rfind("bytes:", 0) == 0) {
        // substr(6) skips the six characters of "bytes:" to reach the running count.
        events.back() = "bytes:" + std::to_string(std::stoi(events.back().substr(6)) + 1);
        return;
      }
      events.push_back("bytes:1");
      return;
    }
    events.push_back(e);
  }
};

// A global, because the callbacks in kFakeOps are captureless lambdas and cannot hold a reference;
// station() replaces it with a fresh one for every test.
FakePort fake;

// Entries in order: input count, read one byte, output count, write one byte, flush input, flush
// output, raise RTS, lower RTS.
const RadioPort kFakeOps = {
    [](int) { return fake.broken ? -254 : (int)fake.in.size(); },
    [](char* c, int) {
      // An empty input gives 1 (nothing read); a byte taken gives 0.
      if (fake.in.empty()) return 1;
      *c = (char)fake.in.front();
      fake.in.pop_front();
      return 0;
    },
    [](int) { return fake.broken ? -254 : fake.pending_out; },
    [](int c, int) {
      if (fake.broken) return 3;
      fake.out.push_back((BYTE)c);
      fake.event("byte");
      return 0;
    },
    [](int) {
      fake.event("flushin");
      // Flushing input really discards what waits, so tests can check that bytes heard while keyed
      // are gone.
      fake.in.clear();
      return 0;
    },
    [](int) {
      fake.event("flushout");
      return 0;
    },
    [](int) { fake.event("RTS+"); },
    [](int) { fake.event("RTS-"); },
};

// A frame's header fields and payload as recovered from the written bytes, comparable so a whole
// turn's output can be checked in one assertion.
struct Decoded {
  int type, to, from, next;
  std::vector<BYTE> payload;
  bool operator==(const Decoded& o) const {
    return type == o.type && to == o.to && from == o.from && next == o.next && payload == o.payload;
  }
};

std::ostream& operator<<(std::ostream& os, const Decoded& d) {
  return os << "{type " << d.type << " to " << d.to << " from " << d.from << " next " << d.next
            << " len " << d.payload.size() << "}";
}

// Feeds every written byte to the library's own frame receiver and collects each frame it
// completes; bytes that never complete a frame, such as a bare preamble, yield nothing. The code
// reads lowbuf as type, to, from, next and length in slots 0 to 4, with the payload from slot 5.
std::vector<Decoded> frames_sent() {
  radio_frame f;
  memset(&f, 0, sizeof f);
  frame_receive_reset(&f);
  std::vector<Decoded> out;
  for (BYTE c : fake.out)
    if (frame_receive_byte(&f, c) == FRAME_COMPLETE) {
      out.push_back({f.lowbuf[0], f.lowbuf[1], f.lowbuf[2], f.lowbuf[3],
                     std::vector<BYTE>(f.lowbuf + 5, f.lowbuf + 5 + f.lowbuf[4])});
      // Each completed frame resets the receiver so the next one is parsed from its start.
      frame_receive_reset(&f);
    }
  return out;
}

class Protocol : public ::testing::Test {
 protected:
  void SetUp() override { station(0); }
  // Detaching the fake keeps tests in other files from writing into it.
  void TearDown() override { radio_set_port(nullptr); }

  // A freshly started station with the given id, unsynchronised, listening.
  void station(int id, int debug = 0) {
    // The fake is replaced before the port is attached, so no state from the previous test or case
    // is seen.
    fake = FakePort();
    radio_set_port(&kFakeOps);
    lowmode = 0;
    // Restarts the protocol state as station id with 31 as the interface, leaving it
    // unsynchronised and listening (lowmode 0; the tests read lowmode 1 as holding the turn).
    radio_reset_state(id, 31);
    RadioIOParameters p;
    // Read, change, write back, so that only the debug level differs from the stored settings.
    RADIO_GetIoctl(&p);
    p.debug = debug;
    RADIO_SetIoctl(p);
    mestype = TOKEN;
    // Cleared last so events only record what the test itself provokes.
    fake.events.clear();
  }
  // Synchronised and in the ring: the map holds these stations and master.
  void in_ring(std::vector<int> ids, int master) {
    // Sets each flag, the master, and the start flags as if a SYNC had been heard and the start
    // had finished; firsttime 0 is what OnlyTheFirstSyncSynchronises shows a first SYNC leaving
    // behind.
    for (int i : ids) set_active_state(i, 1);
    set_master((BYTE)master);
    firsttime = 0;
    initloop = 1;
    initdone = 1;
  }
  void hear(int type, int to, int from, int next, const std::vector<BYTE>& payload = {}) {
    auto w = build_frame(type, to, from, next, payload);
    fake.in.insert(fake.in.end(), w.begin(), w.end());
  }
  // Runs receive passes until the input is read or the station takes the turn.
  void passes_until_heard(int limit = 50) {
    // Also stops as soon as the turn is taken, so bytes queued behind the frame that gave it stay
    // unread for the test to use.
    for (int i = 0; i < limit && !fake.in.empty() && lowmode == 0; i++) radio_interrupt();
  }
  void passes(int n) {
    for (int i = 0; i < n; i++) radio_interrupt();
  }
  // Runs send passes until the station listens again.
  void send_turn(int limit = 10) {
    // At most limit passes, so a turn that never ends fails the test instead of hanging it.
    for (int i = 0; i < limit && lowmode == 1; i++) radio_interrupt();
  }
  static RadioDrops drops() {
    RadioDrops d;
    RADIO_GetDrops(&d);
    return d;
  }
};

// A frame with a correct checksum whatever its length, even one no station
// of this library would send.
std::vector<BYTE> raw_frame(int type, int to, int from, int next, const std::vector<BYTE>& p) {
  // Layout as built here: 0x55 preamble, 0xFF sync, the start byte, type, to, from, next and
  // length each encoded into a coded group, the payload bytes likewise, the checksum group, and
  // 0x0A trailer bytes.
  std::vector<BYTE> w(FRAME_PREAMBLE, 0x55);
  w.insert(w.end(), FRAME_SYNC, 0xFF);
  w.push_back(START_BYTE);
  BYTE g[CODED_GROUP];
  auto put = [&](int v) {
    encode(v, g);
    w.insert(w.end(), g, g + CODED_GROUP);
  };
  for (int v : {type, to, from, next, (int)p.size()}) put(v);
  for (BYTE v : p) put(v);
  put(calculate_checksum(type, to, from, next, (int)p.size(), const_cast<BYTE*>(p.data())));
  w.insert(w.end(), FRAME_TRAILER, 0x0A);
  return w;
}

// Station 0 named only in the next field of a message between 1 and 3 still takes the turn but
// queues nothing.
TEST_F(Protocol, NextFieldGivesTheTurnWhateverTheDestination) {
  in_ring({0, 1, 3}, 1);
  hear(OS, 3, 1, 0, {CODEPutChar, 'a'});
  passes_until_heard();
  EXPECT_EQ(lowmode, 1);
  EXPECT_EQ(queue_length(&osrecvqueue), 0) << "not addressed to station 0";
}

TEST_F(Protocol, TurnOrderIsRtsOnBytesRtsOff) {
  in_ring({0, 1, 3}, 1);
  hear(TOKEN, 0, 1, 0);
  passes_until_heard();
  ASSERT_EQ(lowmode, 1);
  // On taking the turn, output is flushed and RTS raised before anything is written.
  EXPECT_EQ(fake.events, (std::vector<std::string>{"flushout", "RTS+"}));
  send_turn();
  EXPECT_EQ(lowmode, 0);
  EXPECT_EQ(fake.events,
            (std::vector<std::string>{"flushout", "RTS+", "bytes:57", "RTS-", "flushin"}));
  EXPECT_EQ(frames_sent(), (std::vector<Decoded>{{TOKEN, 1, 0, 1, {}}}));
}

TEST_F(Protocol, FrameWaitsForRoomAndTheEndOfTheLine) {
  in_ring({0, 1}, 1);
  std::vector<BYTE> big(MSGMAXLEN, 0x41);
  ASSERT_EQ(RADIO_Send(1, MSGMAXLEN, big.data()), 0);
  hear(TOKEN, 0, 1, 0);
  passes_until_heard();
  // With a large output count pending, the send pass writes nothing and waits for the line to
  // drain.
  fake.pending_out = 64;  // a full output queue: nothing more this pass
  radio_interrupt();
  EXPECT_TRUE(fake.out.empty());
  fake.pending_out = 0;
  radio_interrupt();
  // Once the count reads zero, the whole frame for the queued maximum-length message leaves in a
  // single pass and the turn ends.
  EXPECT_EQ(fake.out.size(), 207u);
  EXPECT_EQ(lowmode, 0);
  fake.pending_out = 5;
}

TEST_F(Protocol, WildcardNeverGivesTheTurn) {
  in_ring({0, 1}, 1);
  // Even with next set to 0, a WILDCARD frame leaves station 0 listening.
  hear(WILDCARD, 5, 1, 0);  // a damaged-looking next field naming station 0
  passes_until_heard();
  EXPECT_EQ(lowmode, 0);
}

TEST_F(Protocol, UnsynchronisedStationSendsThePreambleWithoutStartByte) {
  hear(TOKEN, 0, 1, 0);
  passes_until_heard();
  ASSERT_EQ(lowmode, 1);
  send_turn();
  EXPECT_EQ(lowmode, 0);
  // Not yet synchronised, the turn puts out 20 preamble bytes and two sync bytes and nothing else,
  // so frames_sent() would find no frame.
  std::vector<BYTE> expect(20, 0x55);
  expect.push_back(0xFF);
  expect.push_back(0xFF);
  EXPECT_EQ(fake.out, expect);
}

TEST_F(Protocol, WhatATurnSends) {
  struct Case {
    const char* name;
    bool sys;
    int user;  // messages put with RADIO_Send
    // first and second are the frames expected on two consecutive turns, each given by a TOKEN
    // from station 1.
    std::vector<Decoded> first, second;
  } cases[] = {
      {"empty queues: a token to the next station",
       false,
       0,
       {{TOKEN, 1, 0, 1, {}}},
       {{TOKEN, 1, 0, 1, {}}}},
      {"a queued message instead of the token",
       false,
       1,
       {{USER, 3, 0, 1, {7}}},
       {{TOKEN, 1, 0, 1, {}}}},
      {"protocol frame first, the message next turn",
       true,
       1,
       {{ADDNEW, 1, 0, 1, {}}},
       {{USER, 3, 0, 1, {7}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    station(0);
    in_ring({0, 1, 3}, 1);
    BYTE seven = 7;
    // A protocol frame in syssendqueue goes out ahead of user messages, and one frame is sent per
    // turn.
    if (c.sys) queue_put(0, ADDNEW, 1, 0, nullptr, &syssendqueue);
    for (int i = 0; i < c.user; i++) ASSERT_EQ(RADIO_Send(3, 1, &seven), 0);
    for (const auto* expect : {&c.first, &c.second}) {
      // Cleared so that only this turn's output is decoded.
      fake.out.clear();
      hear(TOKEN, 0, 1, 0);
      passes_until_heard();
      ASSERT_EQ(lowmode, 1);
      send_turn();
      EXPECT_EQ(frames_sent(), *expect);
    }
  }
}

TEST_F(Protocol, SyncReplacesTheMap) {
  struct Case {
    int len;
    // Station 4 applies the map from a SYNC sent by 9; 9 always ends up master and active. With 16
    // flags the map is replaced outright, even dropping 4 itself; with 4 flags only 0 to 3 change,
    // clearing 3; with 17 the map is rejected, "ERR sync mes." is printed at debug 1, and only 9
    // is added.
    std::vector<int> active;  // expected afterwards
  } cases[] = {
      {16, {0, 2, 9}},       // whole map, from the payload
      {4, {0, 2, 5, 7, 9}},  // flags 0..3 only; 5 and 7 stay
      {17, {3, 5, 7, 9}},    // too long: flags stay, sender still marked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    station(4, 1);
    for (int i : {3, 5, 7}) set_active_state(i, 1);
    std::vector<BYTE> map(c.len, 0);
    // Flags for stations 0 and 2 only; all other flags in the payload are zero.
    map[0] = 1;
    map[2] = 1;
    testing::internal::CaptureStdout();
    hear(SYNC, BROADCAST, 9, 4, map);
    passes_until_heard();
    std::string out = testing::internal::GetCapturedStdout();
    RadioStatus s;
    ASSERT_EQ(RADIO_GetStatus(&s), 0);
    EXPECT_EQ(s.master, 9);
    std::vector<int> active;
    for (int i = 0; i < 16; i++)
      if (s.active[i]) active.push_back(i);
    EXPECT_EQ(active, c.active);
    EXPECT_EQ(out.find("ERR sync mes.\n") != std::string::npos, c.len > 16);
    // Every case counts as a received SYNC and leaves the start loop flag set, even when the map
    // is rejected.
    EXPECT_EQ(sync_rec.load(), 1);
    EXPECT_EQ(initloop, 1);
  }
}

TEST_F(Protocol, OnlyTheFirstSyncSynchronises) {
  hear(SYNC, BROADCAST, 1, 2, std::vector<BYTE>(16, 1));
  passes_until_heard();
  EXPECT_EQ(sync_rec.load(), 1);
  EXPECT_EQ(firsttime, 0);
  // Cleared by hand; a second identical SYNC must not set it again, because the station is already
  // synchronised.
  sync_rec = 0;
  hear(SYNC, BROADCAST, 1, 2, std::vector<BYTE>(16, 1));
  passes_until_heard();
  EXPECT_EQ(sync_rec.load(), 0);
}

// Sender 200 lies outside the 16-entry map, so SYNC, WILDCARD and ADDNEW from it change neither
// master nor flags, and do not give station 2 the turn it names.
TEST_F(Protocol, RingFramesFromIdsAbove15AreIgnoredWhole) {
  for (int type : {SYNC, WILDCARD, ADDNEW}) {
    station(2);
    in_ring({1, 2}, 1);
    set_master(2);  // ADDNEW is only looked at by a master
    hear(type, BROADCAST, 200, 2, type == SYNC ? std::vector<BYTE>(16, 1) : std::vector<BYTE>{});
    passes_until_heard();
    RadioStatus s;
    RADIO_GetStatus(&s);
    EXPECT_EQ(s.master, 2) << type;
    for (int i = 3; i < 16; i++) EXPECT_EQ(s.active[i], 0) << type << " id " << i;
    EXPECT_EQ(lowmode, 0);
  }
}

TEST_F(Protocol, AStationDropsOutAfter32FramesWithoutATurn) {
  in_ring({0, 1, 3}, 1);
  testing::internal::CaptureStdout();
  // Fields as SettingsRoundTrip orders them: interface 31, speed 4, id 0, debug 1, so status
  // messages are printed.
  RADIO_SetIoctl({31, 4, 0, 0, 0, 1, 0});
  // 31 frames passing between 1 and 3 without a turn for 0 leave it active; the 32nd removes it.
  for (int i = 0; i < 31; i++) {
    hear(TOKEN, 3, 1, 3);
    passes_until_heard();
  }
  EXPECT_EQ(curstatus.active[0], 1);
  auto bad = build_frame(TOKEN, 3, 1, 3, {});
  // Flipping two bytes of the coded checksum makes the frame fail its check, yet it still counts
  // towards the 32.
  bad[FRAME_HEAD + 15] ^= 0xFF;  // a damaged checksum still counts
  bad[FRAME_HEAD + 16] ^= 0xFF;
  fake.in.insert(fake.in.end(), bad.begin(), bad.end());
  passes_until_heard();
  EXPECT_EQ(curstatus.active[0], 0);
  hear(TOKEN, 3, 1, 3);
  passes_until_heard();
  std::string out = testing::internal::GetCapturedStdout();
  size_t first = out.find("COM inactive\n");
  EXPECT_NE(first, std::string::npos);
  // A 33rd frame must not print the inactive message again.
  EXPECT_EQ(out.find("COM inactive\n", first + 1), std::string::npos) << "once";
}

// Station 1 is master here; 40 frames without its turn still leave its own flag set.
TEST_F(Protocol, AMasterNeverDropsItself) {
  station(1);
  in_ring({0, 1, 3}, 1);
  for (int i = 0; i < 40; i++) {
    hear(TOKEN, 3, 0, 3);
    passes_until_heard();
  }
  EXPECT_EQ(curstatus.active[1], 1);
}

TEST_F(Protocol, ReceivedMessagesGoToTheirQueues) {
  in_ring({0, 5}, 5);
  hear(OS, BROADCAST, 5, 7, {CODEPutChar, 'x'});
  passes_until_heard();
  // The radio was never started, yet received frames still reach the queues.
  ASSERT_EQ(RADIO_SysCheck(), -1) << "the radio is not started in this test";
  ASSERT_EQ(queue_length(&osrecvqueue), 1);
  BYTE t, id, buf[MSGMAXLEN];
  int len;
  queue_get(&t, &id, &len, buf, &osrecvqueue);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(len, 2);
  // Refilled to 20 after the one message was taken; the next OS frame for station 0 is then
  // dropped as queueFull.
  for (int i = 0; i < 20; i++) queue_put(0, OS, 5, 1, buf, &osrecvqueue);
  hear(OS, 0, 5, 7, {1});
  passes_until_heard();
  EXPECT_EQ(queue_length(&osrecvqueue), 20) << "a full queue drops the message";
  EXPECT_EQ(drops().queueFull, 1);
  hear(USER, 0, 5, 7, {1, 2});
  passes_until_heard();
  // USER frames go to the user queue that RADIO_Check reports.
  EXPECT_EQ(RADIO_Check(), 1);
  // A queue the caller holds: the message is dropped, the handler goes on.
  queue_lock(&recvqueue);
  hear(USER, 0, 5, 7, {3});
  passes_until_heard();
  queue_unlock(&recvqueue);
  EXPECT_EQ(RADIO_Check(), 1);
  EXPECT_EQ(drops().queueHeld, 1);
  // Whole and checked, but longer than any message.
  auto longer = raw_frame(USER, 0, 5, 7, std::vector<BYTE>(MSGMAXLEN + 10, 0x33));
  fake.in.insert(fake.in.end(), longer.begin(), longer.end());
  passes_until_heard();
  EXPECT_EQ(RADIO_Check(), 1);
  RadioDrops d = drops();
  EXPECT_EQ(d.tooLong, 1);
  // tooLong is counted apart from these four, and the full and held drops above are the only ones
  // among them.
  EXPECT_EQ(d.queueFull + d.queueHeld + d.cutOff + d.flushed, 2) << "each drop counted once";
  BYTE from;
  RADIO_Recv(&from, &len, buf);
  EXPECT_EQ(from, 5);
  EXPECT_EQ(len, 2);
}

TEST_F(Protocol, ElectionBySilence) {
  station(0);
  // Station 0 waits out 1000 silent passes and still never becomes master or keys up.
  passes(1000);
  EXPECT_EQ(curstatus.master, NO_ID) << "station 0 never makes itself master";
  EXPECT_EQ(lowmode, 0);
  station(3, 1);
  testing::internal::CaptureStdout();
  // Station 3 is not master after 159 silent passes; with the start marked complete, the 160th
  // pass makes it master, hands it the turn and queues one SYNC.
  passes(159);
  EXPECT_EQ(curstatus.master, NO_ID);
  initdone = 1;
  radio_interrupt();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(curstatus.master, 3);
  EXPECT_EQ(lowmode, 1);
  EXPECT_NE(out.find("\nI am master 3\n"), std::string::npos);
  EXPECT_EQ(queue_length(&syssendqueue), 1) << "a SYNC once the start is complete";
}

TEST_F(Protocol, AloneStationTakesTheTurnAgainExceptAfterAWildcard) {
  station(2);
  in_ring({2}, 2);
  // Only 2 is in the map, so the next station after 2 is 2 itself.
  nextID = getnextID(2);
  ASSERT_EQ(nextID, 2);
  mestype = TOKEN;
  radio_interrupt();
  EXPECT_EQ(lowmode, 1);
  // Back to listening before the second pass, so the WILDCARD case starts from the same state.
  set_radio_mode(0);
  mestype = WILDCARD;
  radio_interrupt();
  EXPECT_EQ(lowmode, 0);
}

TEST_F(Protocol, UnknownTypeRingsTheBell) {
  in_ring({0, 1}, 1);
  RADIO_SetIoctl({31, 4, 0, 0, 0, 1, 0});
  testing::internal::CaptureStdout();
  // Type 9 is not a known frame type: with debug on, the frame is printed as "RX1 " with a bell,
  // and mestype still records 9.
  hear(9, 0, 1, 4);
  passes_until_heard();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("RX1 "), std::string::npos);
  EXPECT_NE(out.find('\a'), std::string::npos);
  EXPECT_EQ(mestype, 9);
  // Type letters beyond the table are X too, never read past it.
  testing::internal::CaptureStdout();
  // 200 goes past the type table, yet the frame is still printed.
  hear(200, 0, 1, 4);
  passes_until_heard();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("RX1 "), std::string::npos);
}

TEST_F(Protocol, BadChecksumDiscardsOnlyWhatWaits) {
  in_ring({0, 1}, 1);
  auto bad = build_frame(USER, 0, 1, 4, {1, 2, 3});
  // Two bytes of the coded checksum flipped, so the frame fails its check.
  bad[FRAME_HEAD + 15] ^= 0x10;
  bad[FRAME_HEAD + 16] ^= 0x10;
  // Up to the checksum plus 10 bytes: the pass that completes the frame sees
  // 10 more waiting and discards them; a frame arriving later is kept.
  size_t upto = FRAME_HEAD + 3 * 9;
  fake.in.insert(fake.in.end(), bad.begin(), bad.begin() + upto + 10);
  passes_until_heard();
  EXPECT_TRUE(fake.in.empty());
  EXPECT_EQ(RADIO_Check(), 0);
  // The ten bytes read after the damaged frame are discarded without counting them as flushed.
  EXPECT_EQ(drops().flushed, 0) << "only trailer bytes went";
  hear(USER, 0, 1, 4, {9});
  passes_until_heard();
  EXPECT_EQ(RADIO_Check(), 1);
  // A frame already waiting behind the damaged one goes with it, counted.
  fake.in.insert(fake.in.end(), bad.begin(), bad.end());
  hear(USER, 0, 1, 4, {8});
  passes_until_heard();
  EXPECT_EQ(RADIO_Check(), 1);
  EXPECT_EQ(drops().flushed, 1);
}

TEST_F(Protocol, WhatIsHeardWhileKeyedIsFlushedAndCounted) {
  in_ring({0, 1, 3}, 1);
  hear(TOKEN, 0, 1, 0);
  passes_until_heard();
  ASSERT_EQ(lowmode, 1);
  // Came before this station's turn was over; only the message for it counts.
  hear(USER, 0, 3, 1, {4});
  hear(TOKEN, 3, 1, 3);
  hear(USER, 3, 1, 3, {5});
  send_turn();
  EXPECT_EQ(lowmode, 0);
  EXPECT_TRUE(fake.in.empty());
  EXPECT_EQ(RADIO_Check(), 0);
  EXPECT_EQ(drops().flushed, 1);
}

TEST_F(Protocol, PartialFrameIsDroppedAfterSilence) {
  in_ring({0, 1}, 1);
  auto cut = build_frame(USER, 0, 1, 4, {1, 2, 3});
  // Cut short; eight silent passes make the receiver give up on it and count cutOff.
  cut.resize(FRAME_HEAD + 3 * 6);  // sender died after the length byte
  fake.in.insert(fake.in.end(), cut.begin(), cut.end());
  passes(8);
  EXPECT_EQ(drops().cutOff, 1);
  hear(USER, 0, 1, 4, {5});
  passes_until_heard();
  EXPECT_EQ(RADIO_Check(), 1) << "the next frame is not swallowed";
  EXPECT_EQ(drops().cutOff, 1);
  // Counted only when it was, or may have been, a message for this station.
  auto token = build_frame(TOKEN, 3, 1, 3, {});
  token.resize(FRAME_HEAD + 3 * 4);
  fake.in.insert(fake.in.end(), token.begin(), token.end());
  passes(8);
  EXPECT_EQ(drops().cutOff, 1) << "a token for station 3";
  // Only the type is heard: it might have been a message for 0, so it is counted.
  cut.resize(FRAME_HEAD + 3);  // only the type heard
  fake.in.insert(fake.in.end(), cut.begin(), cut.end());
  passes(8);
  EXPECT_EQ(drops().cutOff, 2);
}

TEST_F(Protocol, PortErrorEndsTheFrameOnce) {
  in_ring({0, 1}, 1);
  hear(TOKEN, 0, 1, 0);
  passes_until_heard();
  ASSERT_EQ(lowmode, 1);
  // Breaking the port while keyed: one pass ends the turn with RTS off and then input flushed.
  fake.broken = true;
  testing::internal::CaptureStdout();
  radio_interrupt();
  EXPECT_EQ(lowmode, 0);
  EXPECT_EQ(fake.events.back(), "flushin");
  EXPECT_EQ(fake.events[fake.events.size() - 2], "RTS-");
  passes(50);
  EXPECT_EQ(lowmode, 0);
  std::string out = testing::internal::GetCapturedStdout();
  // Fifty passes on the broken port print at most one line.
  EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 1);
}

TEST_F(Protocol, WildcardInvitationIsAnsweredOnce) {
  station(0, 1);
  testing::internal::CaptureStdout();
  // An invitation from 1 to a station not in the map: the station takes 1 as master and next and
  // answers with ADDNEW to 1 in its turn.
  hear(WILDCARD, BROADCAST, 1, NO_ID);
  passes_until_heard();
  EXPECT_EQ(curstatus.master, 1);
  EXPECT_EQ(nextID, 1);
  ASSERT_EQ(lowmode, 1);
  send_turn();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Rec.WILD\n"), std::string::npos);
  EXPECT_EQ(frames_sent(), (std::vector<Decoded>{{ADDNEW, 1, 0, 1, {}}}));
  // Once in the map, an invitation is not answered.
  in_ring({0, 1}, 1);
  fake.out.clear();
  hear(WILDCARD, BROADCAST, 1, NO_ID);
  passes_until_heard();
  EXPECT_EQ(lowmode, 0);
}

TEST_F(Protocol, MasterTakesInNewStations) {
  station(1, 1);
  in_ring({1}, 1);
  mestype = WILDCARD;  // it has just invited and listens for answers
  testing::internal::CaptureStdout();
  // ADDNEW from 7 while the master listens after an invitation: 7 is marked active, one SYNC is
  // queued and the master takes the turn.
  hear(ADDNEW, 1, 7, 1);
  passes_until_heard();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(curstatus.active[7], 1);
  EXPECT_EQ(queue_length(&syssendqueue), 1);
  EXPECT_EQ(lowmode, 1);
  EXPECT_NE(out.find("\nRec.ADD 7\n"), std::string::npos);
  EXPECT_NE(out.find("add 7 "), std::string::npos);
  send_turn();
  auto sent = frames_sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, SYNC);
  EXPECT_EQ(sent[0].next, 7);
  // The SYNC names 7 as next and carries 7's flag in the map.
  EXPECT_EQ(sent[0].payload[7], 1);
  // Already active: only the turn.
  hear(ADDNEW, 1, 7, 1);
  passes_until_heard();
  // 7 is already active, so no SYNC is queued; the master only takes the turn.
  EXPECT_EQ(queue_length(&syssendqueue), 0);
  EXPECT_EQ(lowmode, 1);
}

TEST_F(Protocol, MasterBlamesAndRemovesASilentStation) {
  station(1, 1);
  in_ring({0, 1, 3}, 1);
  nextID = getnextID(1);
  ASSERT_EQ(nextID, 3);
  masterdog = 0;
  testing::internal::CaptureStdout();
  // Each loop is one master turn followed by 30 silent passes, after which the master takes the
  // turn back and sends a SYNC. On the first two losses 3 stays in the map as next; on the third,
  // 3 is removed and the turn goes to 0.
  for (int loss = 1; loss <= 3; loss++) {
    // The master's turn: a TOKEN to 3 (or the SYNC after a loss).
    fake.out.clear();
    // Forces a fresh master turn, as if the turn had just come back to station 1.
    lowmode = 0;
    set_radio_mode(1);
    send_turn();
    passes(30);  // silence: the turn is lost
    ASSERT_EQ(lowmode, 1) << "the master took the turn back";
    send_turn();
    auto sent = frames_sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().type, SYNC);
    if (loss < 3) {
      EXPECT_EQ(sent.back().next, 3);
      EXPECT_EQ(sent.back().payload[3], 1);
      torecID = 3;
    } else {
      EXPECT_EQ(sent.back().payload[3], 0) << "removed at the third loss";
      EXPECT_EQ(sent.back().next, 0);
    }
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("LOST 3 (3 3)\n"), std::string::npos);
  EXPECT_NE(out.find("\nDEL 3\n"), std::string::npos);
  // The blamed station is forgotten once it has been removed.
  EXPECT_EQ(lasterrID, NO_ID);
}

TEST_F(Protocol, SilenceAfterAnInvitationBlamesNobody) {
  station(1);
  in_ring({0, 1, 3}, 1);
  nextID = 3;
  // Last frame was an invitation, so the silence means nobody answered: the master takes the turn
  // without blaming 3 or queueing a SYNC.
  mestype = WILDCARD;
  torecID = 3;
  passes(30);
  EXPECT_EQ(lowmode, 1);
  EXPECT_EQ(queue_length(&syssendqueue), 0);
  EXPECT_EQ(lasterrID, NO_ID);
}

TEST_F(Protocol, MasterInvitesEveryTurnAloneAndEvery40thOtherwise) {
  station(1);
  in_ring({1}, 1);
  nextID = 1;
  int wildcards = 0;
  // Alone in the ring, every one of five turns includes a WILDCARD.
  for (int turn = 0; turn < 5; turn++) {
    fake.out.clear();
    lowmode = 0;
    set_radio_mode(1);
    send_turn();
    for (auto& f : frames_sent()) wildcards += f.type == WILDCARD;
  }
  EXPECT_EQ(wildcards, 5);
  set_active_state(0, 1);
  wildcards = 0;
  // Counter reset so that the 80 turns start from a known point; with 0 also in the ring, only 2
  // invitations go out.
  masterdog = 0;
  for (int turn = 0; turn < 80; turn++) {
    fake.out.clear();
    lowmode = 0;
    set_radio_mode(1);
    send_turn();
    for (auto& f : frames_sent()) wildcards += f.type == WILDCARD;
  }
  EXPECT_EQ(wildcards, 2);
}

TEST_F(Protocol, MasterYieldsToAnotherMastersSync) {
  station(1);
  in_ring({1, 3}, 1);
  // SYNC from 2 with flags 1, 2 and 3: station 1 takes 2 as master, and in the 60 silent passes
  // that follow it neither blames anyone nor invites.
  hear(SYNC, BROADCAST, 2, 3, std::vector<BYTE>{0, 1, 1, 1});
  passes_until_heard();
  EXPECT_EQ(curstatus.master, 2);
  passes(60);
  EXPECT_EQ(queue_length(&syssendqueue), 0) << "no blame, no invitation";
}

TEST_F(Protocol, PrintActiveZentors) {
  in_ring({0, 1, 3}, 1);
  testing::internal::CaptureStdout();
  print_active_zentors();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nActive Zentors:\n0123456789ABCDEFXM.X............");
}

TEST_F(Protocol, GetNextIdStopsAfterSixteenSteps) {
  // With no station active, the search gives back the id it started from.
  EXPECT_EQ(getnextID(5), 5);  // nobody active
  set_active_state(9, 1);
  EXPECT_EQ(getnextID(9), 9);
  // From 12 the search wraps around to the only active station, 9.
  EXPECT_EQ(getnextID(12), 9);
  // Ids outside 0 to 15 leave the map unchanged.
  set_active_state(16, 1);  // outside the map: ignored
  set_active_state(-1, 1);
  EXPECT_EQ(getnextID(9), 9);
}

}  // namespace
