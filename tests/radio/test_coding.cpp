// Line code, checksum, frame builder and frame receiver.
#include <gtest/gtest.h>

#include <string.h>

#include "coding.h"
#include "frame.h"
#include "frame_util.h"

namespace {

TEST(LineCode, EncodeExamples) {
  struct {
    int value;
    BYTE wire[3];
  } cases[] = {{0x00, {0x00, 0xF0, 0x0F}},
               {0x55, {0x55, 0xA5, 0x5A}},
               {0xFF, {0xFF, 0x0F, 0xF0}},
               {0x03, {0x03, 0xF3, 0x0C}},
               {0x1C6, {0xC6, 0x36, 0xC9}}};
  for (auto& c : cases) {
    BYTE buf[3];
    EXPECT_EQ(encode(c.value, buf), 3);
    EXPECT_EQ(memcmp(buf, c.wire, 3), 0) << "value " << c.value;
  }
}

// Every value, damage of any kind confined to any one of the three copies.
TEST(LineCode, VoteUndoesAnyDamageToOneCopy) {
  for (int v = 0; v < 256; v++) {
    BYTE good[3];
    encode(v, good);
    for (int pos = 0; pos < 3; pos++) {
      for (int bad = 0; bad < 256; bad++) {
        BYTE g[3] = {good[0], good[1], good[2]};
        g[pos] = (BYTE)bad;
        ASSERT_EQ(decode(g), v) << "value " << v << " copy " << pos << " = " << bad;
        ASSERT_EQ(g[0] | g[1] | g[2], 0) << "group consumed";
      }
    }
  }
}

TEST(LineCode, VoteExamples) {
  BYTE damaged[3] = {0x03, 0xF7, 0x0C};
  EXPECT_EQ(decode(damaged), 0x03);
  BYTE c6[3] = {0xC6, 0xC6, 0xC6};
  EXPECT_EQ(decode(c6), 0xC6);
}

TEST(LineCode, OnlyThreeValuesPutAStartByteOnTheWire) {
  std::vector<int> found;
  for (int v = 0; v < 256; v++) {
    BYTE g[3];
    encode(v, g);
    if (g[0] == START_BYTE || g[1] == START_BYTE || g[2] == START_BYTE) found.push_back(v);
  }
  EXPECT_EQ(found, (std::vector<int>{0x36, 0xC6, 0xC9}));
}

TEST(Checksum, Examples) {
  EXPECT_EQ(calculate_checksum(TOKEN, 3, 0, 3, 0, nullptr), 6);
  EXPECT_EQ(calculate_checksum(100, 100, 50, 50, 0, nullptr), 44);  // 300 mod 256
  BYTE p[2] = {CODEKeyPressed, KeyRed};
  EXPECT_EQ(calculate_checksum(OS, 5, 0, 5, 2, p), (1 + 5 + 0 + 5 + 2 + 10 + 1) % 256);
  BYTE big[255];
  memset(big, 0xFF, sizeof big);
  EXPECT_EQ(calculate_checksum(0x100, 0x1FF, 0, 0, 0x1FF, big), (0xFF + 0xFF + 255 * 0xFF) % 256);
}

TEST(FrameBuilder, GoldenToken) {
  auto wire = build_frame(TOKEN, 3, 0, 3, {});
  std::string expect;
  for (int i = 0; i < 20; i++) expect += "55";
  expect += "FFFF C6 00F00F 03F30C 00F00F 03F30C 00F00F 06F609";
  for (int i = 0; i < 16; i++) expect += "0A";
  EXPECT_EQ(wire, hex_bytes(expect));
  EXPECT_EQ(wire.size(), 57u);
}

TEST(FrameBuilder, GoldenKeyMessage) {
  // The key message: OS from the PC to robot 5, red key, next 5.
  auto wire = build_frame(OS, 5, 0, 5, {CODEKeyPressed, KeyRed});
  std::string expect;
  for (int i = 0; i < 20; i++) expect += "55";
  expect += "FFFF C6 01F10E 05F50A 00F00F 05F50A 02F20D 0AFA05 01F10E 18E817";
  for (int i = 0; i < 16; i++) expect += "0A";
  EXPECT_EQ(wire, hex_bytes(expect));
  EXPECT_EQ(wire.size(), 63u);
}

TEST(FrameBuilder, SizesAndRefusal) {
  EXPECT_EQ(build_frame(SYNC, BROADCAST, 1, 2, std::vector<BYTE>(16, 1)).size(), 105u);
  EXPECT_EQ(build_frame(USER, 0, 1, 2, std::vector<BYTE>(50, 0x36)).size(), 207u);
  radio_frame f;
  memset(&f, 0, sizeof f);
  frame_begin(&f);
  EXPECT_EQ(f.lowi, 23);
  EXPECT_EQ(frame_finish(&f, USER, 0, 1, 2, MSGMAXLEN + 1), 1);
  EXPECT_EQ(frame_finish(&f, USER, 0, 1, 2, -1), 1);
  EXPECT_EQ(f.lowi, 23) << "a refused frame leaves the buffer as begun";
}

// Feeds wire bytes to a fresh receiver; returns the decoded frames (header,
// payload, checksum) that completed, in order.
struct RxResult {
  std::vector<std::vector<BYTE>> frames;
  int starts = 0;
};

RxResult receive(const std::vector<BYTE>& wire) {
  radio_frame f;
  memset(&f, 0, sizeof f);
  frame_receive_reset(&f);
  RxResult r;
  for (BYTE c : wire) {
    int rc = frame_receive_byte(&f, c);
    if (rc == FRAME_STARTED) r.starts++;
    if (rc == FRAME_COMPLETE) {
      r.frames.emplace_back(f.lowbuf, f.lowbuf + f.lowi);
      EXPECT_EQ(frame_received_checksum(&f), frame_computed_checksum(&f));
      frame_receive_reset(&f);
    }
  }
  return r;
}

std::vector<BYTE> decoded(int type, int to, int from, int next, const std::vector<BYTE>& p) {
  std::vector<BYTE> d = {(BYTE)type, (BYTE)to, (BYTE)from, (BYTE)next, (BYTE)p.size()};
  d.insert(d.end(), p.begin(), p.end());
  BYTE sum = calculate_checksum(type, to, from, next, (int)p.size(), const_cast<BYTE*>(p.data()));
  d.push_back(sum);
  return d;
}

std::vector<BYTE> cat(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A frame with its first n wire bytes after the start byte only.
std::vector<BYTE> cut(const std::vector<BYTE>& frame, int decoded_bytes) {
  return std::vector<BYTE>(frame.begin(), frame.begin() + FRAME_HEAD + 3 * decoded_bytes);
}

// A frame from its start byte on, without preamble.
std::vector<BYTE> from_start(const std::vector<BYTE>& frame) {
  return std::vector<BYTE>(frame.begin() + FRAME_HEAD - 1, frame.end());
}

TEST(FrameReceiver, Table) {
  const std::vector<BYTE> key = {CODEKeyPressed, KeyRed};
  const std::vector<BYTE> starts = {0x36, 0xC6, 0xC9, 0xC6, 0x36};
  std::vector<BYTE> longest(MSGMAXLEN);
  for (int i = 0; i < MSGMAXLEN; i++) longest[i] = (BYTE)(0xC6 + i);
  const auto token = build_frame(TOKEN, 3, 0, 3, {});
  const auto keymsg = build_frame(OS, 5, 0, 5, key);
  struct Case {
    const char* name;
    std::vector<BYTE> wire;
    std::vector<std::vector<BYTE>> frames;
  } cases[] = {
      {"token", token, {decoded(TOKEN, 3, 0, 3, {})}},
      {"start byte values inside the payload",
       build_frame(USER, 0, 7, 0, starts),
       {decoded(USER, 0, 7, 0, starts)}},
      {"longest frame", build_frame(USER, 0, 15, 1, longest), {decoded(USER, 0, 15, 1, longest)}},
      {"two frames back to back",
       cat({token, keymsg}),
       {decoded(TOKEN, 3, 0, 3, {}), decoded(OS, 5, 0, 5, key)}},
      {"restart after three header values",
       cat({cut(keymsg, 3), from_start(token)}),
       {decoded(TOKEN, 3, 0, 3, {})}},
      {"restart in the middle of a group",
       cat({cut(keymsg, 1), {0x01, 0xF1}, from_start(token)}),
       {decoded(TOKEN, 3, 0, 3, {})}},
      // From the length byte on a raw 0xC6 is data: the cut frame swallows
      // the next one's start byte.
      {"no restart after four values", cat({cut(keymsg, 4), from_start(token)}), {}},
      {"noise between frames never starts one",
       cat({{0x55, 0xFF, 0x0A, 0x00, 0x36, 0xC9, 0x12}, token, {0x0A, 0x55, 0x55}, keymsg}),
       {decoded(TOKEN, 3, 0, 3, {}), decoded(OS, 5, 0, 5, key)}},
      // Why a station must never send a start byte without a header: the
      // next frame's preamble decodes as a header and swallows that frame.
      {"lone start byte swallows the next frame", cat({{0x55, 0xFF, 0xC6}, token}), {}},
  };
  for (const Case& c : cases) {
    RxResult r = receive(c.wire);
    EXPECT_EQ(r.frames, c.frames) << c.name;
  }
}

// A length byte that promises more than the buffer holds: collected up to 240
// decoded bytes, dropped at the next byte; a start byte there begins anew.
TEST(FrameReceiver, OverlongFrameIsDroppedInsideTheBuffer) {
  for (int announced : {235, 240, 255}) {
    std::vector<BYTE> wire = {0x55, 0xFF, START_BYTE};
    BYTE g[3];
    int vals[5] = {USER, 0, 1, 2, announced};
    for (int v : vals) {
      encode(v, g);
      wire.insert(wire.end(), g, g + 3);
    }
    for (int i = 0; i < FRAME_BUFSIZE - 5; i++) {
      encode(0xC6, g);  // data that looks like start bytes on the wire
      wire.insert(wire.end(), g, g + 3);
    }
    radio_frame f;
    memset(&f, 0xEE, sizeof f);
    frame_receive_reset(&f);
    for (BYTE c : wire) ASSERT_NE(frame_receive_byte(&f, c), FRAME_COMPLETE);
    EXPECT_EQ(f.lowi, FRAME_BUFSIZE);
    EXPECT_EQ(f.lowstart, 1);
    EXPECT_EQ(frame_receive_byte(&f, 0x12), FRAME_DROPPED) << announced;
    EXPECT_EQ(f.lowstart, 0);
    // Same again, this time cut by a start byte.
    frame_receive_reset(&f);
    for (BYTE c : wire) frame_receive_byte(&f, c);
    EXPECT_EQ(frame_receive_byte(&f, START_BYTE), FRAME_STARTED);
    auto token = build_frame(TOKEN, 3, 0, 3, {});
    int rc = FRAME_NONE;
    for (size_t i = FRAME_HEAD; i < token.size() && rc != FRAME_COMPLETE; i++)
      rc = frame_receive_byte(&f, token[i]);
    EXPECT_EQ(rc, FRAME_COMPLETE);
  }
}

TEST(FrameReceiver, BadChecksumIsSeen) {
  auto wire = build_frame(USER, 0, 2, 0, {1, 2, 3});
  // Two copies of the first payload byte damaged alike: the vote goes wrong.
  wire[FRAME_HEAD + 15] ^= 0x01;
  wire[FRAME_HEAD + 16] ^= 0x01;
  radio_frame f;
  memset(&f, 0, sizeof f);
  frame_receive_reset(&f);
  int rc = FRAME_NONE;
  for (BYTE c : wire)
    if ((rc = frame_receive_byte(&f, c)) == FRAME_COMPLETE) break;
  ASSERT_EQ(rc, FRAME_COMPLETE);
  EXPECT_NE(frame_received_checksum(&f), frame_computed_checksum(&f));
}

}  // namespace
