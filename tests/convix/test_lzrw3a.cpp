// The LZRW3-A codec: the published stream for known inputs, round trips at
// the group and size boundaries, the room it may write past the source
// length, and damaged streams that must fail without writing out of bounds.
#include "lzrw3a.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

struct Compressed {
  Bytes stream;
  size_t highest_written;  // one past the last destination byte touched, or 0
  bool guard_intact;
};

// Compresses into a destination of exactly n + 32 bytes followed by a guard,
// all prefilled with the guard value so that stray writes show.
Compressed compress(const Bytes& src) {
  std::vector<uint8_t> work(LZRW3A_WORK_SIZE);
  size_t room = src.size() + LZRW3A_DEST_SLACK;
  Bytes dst(room + kGuardBytes, kGuard);
  uint32_t len = 0;
  lzrw3a_compress(work.data(), src.data(), static_cast<uint32_t>(src.size()), dst.data(), &len);
  Compressed c;
  c.guard_intact = true;
  for (size_t i = room; i < dst.size(); ++i) c.guard_intact = c.guard_intact && dst[i] == kGuard;
  c.highest_written = 0;
  for (size_t i = room; i-- > 0;) {
    if (dst[i] != kGuard) {
      c.highest_written = i + 1;
      break;
    }
  }
  c.stream.assign(dst.begin(), dst.begin() + len);
  return c;
}

int expand(const Bytes& stream, size_t capacity, Bytes* out) {
  std::vector<uint8_t> work(LZRW3A_WORK_SIZE);
  out->assign(capacity + kGuardBytes, kGuard);
  uint32_t len = 0;
  int rc = lzrw3a_decompress(work.data(), stream.data(), static_cast<uint32_t>(stream.size()),
                             out->data(), static_cast<uint32_t>(capacity), &len);
  for (size_t i = capacity; i < out->size(); ++i)
    EXPECT_EQ((*out)[i], kGuard) << "written past capacity at " << i;
  out->resize(len);
  return rc;
}

Bytes from_string(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

// Text-like data: words from a small vocabulary, so that there are matches
// of every length and at every distance.
Bytes text_bytes(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"robot ", "panel ", "image ", "S-record ",
                                       "0123 ",  "load ",  "entry ", "convix ",
                                       "\r\n",   "the ",   "a ",     "vantix "};
  std::mt19937 gen(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = kWords[gen() % (sizeof kWords / sizeof kWords[0])];
    b.insert(b.end(), w, w + strlen(w));
  }
  b.resize(n);
  return b;
}

Bytes hex(const char* s) {
  Bytes b;
  for (const char* p = s; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    b.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return b;
}

TEST(Lzrw3a, GoldenStreams) {
  const std::string start = "123456789012345678";
  struct Case {
    const char* what;
    Bytes src;
    Bytes stream;
  } cases[] = {
      {"empty", Bytes(), hex("01000000")},
      {"abc", from_string("abc"), hex("01000000 616263")},
      {"40 zeros", Bytes(40, 0), hex("00000000 D8FF 000000 0F00 0F00 00")},
      {"start string three times", from_string(start + start + start),
       hex("00000000 FFFF 7F80 7F80 7F80")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Compressed got = compress(c.src);
    EXPECT_EQ(got.stream, c.stream);
    Bytes back;
    ASSERT_EQ(expand(c.stream, c.src.size(), &back), 0);
    EXPECT_EQ(back, c.src);
  }
}

TEST(Lzrw3a, RoundTripsAtBoundaries) {
  const size_t sizes[] = {0,   1,   2,   3,   17,  18,  19,  31,   32,   33,
                          287, 288, 289, 290, 575, 576, 577, 4096, 65537};
  for (size_t n : sizes) {
    struct Kind {
      const char* what;
      Bytes data;
    } kinds[] = {{"zeros", Bytes(n, 0)},
                 {"random", random_bytes(n, static_cast<uint32_t>(n))},
                 {"text", text_bytes(n, static_cast<uint32_t>(n) + 7)}};
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(k.what) + " of " + std::to_string(n));
      Compressed c = compress(k.data);
      EXPECT_TRUE(c.guard_intact);
      ASSERT_GE(c.stream.size(), 4u);
      if (c.stream[0] == 1) {
        EXPECT_EQ(c.stream.size(), n + 4);
      } else {
        EXPECT_LE(c.stream.size(), n);
      }
      if (n < 18) {
        EXPECT_EQ(c.stream[0], 1) << "short sources are stored";
      }
      Bytes back;
      ASSERT_EQ(expand(c.stream, n, &back), 0);
      EXPECT_EQ(back, k.data);
    }
  }
}

// The expander moves whole words where the source lies eight or more bytes
// back and goes byte by byte below that; runs of short patterns make copies
// from every distance of 1 to 16 bytes, with the lengths around the word size
// and the ends of input and output falling at every point of an item.
TEST(Lzrw3a, ShortDistanceCopiesRoundTrip) {
  const size_t sizes[] = {18,  19,  23,  24,  25,  26,  33,   36,  54,
                          287, 288, 289, 300, 313, 320, 1031, 5000};
  for (size_t period = 1; period <= 16; ++period) {
    Bytes pattern = random_bytes(period, static_cast<uint32_t>(period) + 500);
    for (size_t n : sizes) {
      for (size_t noise : {size_t{0}, size_t{21}}) {
        SCOPED_TRACE("period " + std::to_string(period) + ", size " + std::to_string(n) +
                     ", noise " + std::to_string(noise));
        Bytes src = random_bytes(noise, static_cast<uint32_t>(n));
        for (size_t i = 0; src.size() < n + noise; ++i) src.push_back(pattern[i % period]);
        Compressed c = compress(src);
        EXPECT_TRUE(c.guard_intact);
        Bytes back;
        ASSERT_EQ(expand(c.stream, src.size(), &back), 0);
        ASSERT_EQ(back, src);
      }
    }
  }
}

// Copies of 18 bytes that end exactly at the last source byte, and inputs of
// every size near the group and room thresholds of the expander, expanded
// into a destination of exactly their size.
TEST(Lzrw3a, CopiesAtTheVeryEndRoundTrip) {
  Bytes block = random_bytes(40, 5);
  for (size_t tail : {18u, 19u, 35u, 36u, 37u, 54u}) {
    SCOPED_TRACE("tail " + std::to_string(tail));
    Bytes src = block;
    for (size_t i = 0; i < tail; ++i) src.push_back(block[i % block.size()]);
    Compressed c = compress(src);
    ASSERT_EQ(c.stream[0], 0) << "compressed form expected";
    Bytes back;
    ASSERT_EQ(expand(c.stream, src.size(), &back), 0);
    EXPECT_EQ(back, src);
  }
  for (size_t n = 250; n < 700; ++n) {
    Bytes src = text_bytes(n, static_cast<uint32_t>(n));
    Compressed c = compress(src);
    Bytes back;
    ASSERT_EQ(expand(c.stream, n, &back), 0) << "size " << n;
    ASSERT_EQ(back, src) << "size " << n;
    // One byte less room must fail without writing past it.
    ASSERT_EQ(expand(c.stream, n - 1, &back), -1) << "size " << n;
  }
}

TEST(Lzrw3a, LargeInputsRoundTrip) {
  Bytes mixed = text_bytes(3 << 20, 1);
  Bytes noise = random_bytes(1 << 20, 2);
  mixed.insert(mixed.begin() + (1 << 20), noise.begin(), noise.end());
  Compressed c = compress(mixed);
  EXPECT_TRUE(c.guard_intact);
  EXPECT_LT(c.stream.size(), mixed.size() * 3 / 4);
  Bytes back;
  ASSERT_EQ(expand(c.stream, mixed.size(), &back), 0);
  EXPECT_EQ(back, mixed);
}

// Incompressible bytes followed by a run: the output is just below the
// source length when a whole group of 16 items starts, so the group passes
// the source length before the size test sends the compressor to the copied
// form. The 32 bytes of slack must be enough and the guard after them stays.
TEST(Lzrw3a, GroupMayPassSourceLengthBeforeCopiedForm) {
  size_t worst = 0;
  for (size_t prefix = 2300; prefix < 2700; ++prefix) {
    Bytes src = random_bytes(prefix, 99);
    src.insert(src.end(), 300, 0x55);
    Compressed c = compress(src);
    ASSERT_TRUE(c.guard_intact) << "prefix " << prefix;
    ASSERT_LE(c.highest_written, src.size() + LZRW3A_DEST_SLACK);
    if (c.highest_written > src.size()) {
      EXPECT_EQ(c.stream.size(), src.size() + 4)
          << "copied form after passing n, prefix " << prefix;
      EXPECT_EQ(c.stream[0], 1);
      worst = std::max(worst, c.highest_written - src.size());
    }
    Bytes back;
    ASSERT_EQ(expand(c.stream, src.size(), &back), 0);
    ASSERT_EQ(back, src);
  }
  EXPECT_GE(worst, 24u) << "the case of writing well past n was not reached";
}

TEST(Lzrw3a, EqualMatchesTakeLowestEntry) {
  // The start string three times: all eight entries of the partition match
  // 18 bytes for the later copies, and entry 0x780 (the first) wins.
  const std::string start = "123456789012345678";
  Bytes src = from_string(start + start + start + start);
  Compressed c = compress(src);
  ASSERT_EQ(c.stream.size(), 4u + 2 + 8);
  for (size_t i = 6; i < c.stream.size(); i += 2) {
    EXPECT_EQ(c.stream[i], 0x7F);
    EXPECT_EQ(c.stream[i + 1], 0x80);
  }
}

TEST(Lzrw3a, AnyFormByteButOneIsCompressed) {
  Bytes stream = hex("02FFFFFF D8FF 000000 0F00 0F00 00");
  Bytes back;
  ASSERT_EQ(expand(stream, 40, &back), 0);
  EXPECT_EQ(back, Bytes(40, 0));
}

TEST(Lzrw3a, DamagedStreamsFailWithinCapacity) {
  Bytes good = compress(text_bytes(5000, 3)).stream;
  ASSERT_EQ(good[0], 0);
  struct Case {
    const char* what;
    Bytes stream;
    size_t capacity;
  } cases[] = {
      {"shorter than the flag word", hex("000000"), 100},
      {"copied form larger than capacity", hex("01000000 61626364"), 3},
      {"ends right after a control word", hex("00000000 0000"), 100},
      {"ends inside a control word", hex("00000000 00"), 100},
      {"ends inside a copy item", hex("00000000 0100 0F"), 100},
      {"copy past capacity", hex("00000000 0100 0F00"), 17},
      {"literal past capacity", hex("00000000 0000 616263"), 2},
      {"whole stream, capacity one short", good, 4999},
      {"stream cut in the middle", Bytes(good.begin(), good.begin() + good.size() / 2), 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes back;
    int rc = expand(c.stream, c.capacity, &back);
    if (std::string(c.what) == "stream cut in the middle") {
      // A cut between items decodes to fewer bytes; the caller's length
      // test catches it.
      EXPECT_TRUE(rc != 0 || back.size() < 5000);
    } else {
      EXPECT_EQ(rc, -1);
    }
  }
}

TEST(Lzrw3a, ExpandLimitBoundsEveryStream) {
  Bytes zeros(100000, 0);
  Bytes stream = compress(zeros).stream;
  EXPECT_GE(lzrw3a_expand_limit(stream.data(), static_cast<uint32_t>(stream.size())), zeros.size());
  Bytes copied = hex("01000000 616263");
  EXPECT_EQ(lzrw3a_expand_limit(copied.data(), 7), 3u);
  EXPECT_EQ(lzrw3a_expand_limit(copied.data(), 3), 0u);
}

}  // namespace
