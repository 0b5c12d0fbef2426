// The message line of the log and the hex conversion of its detail view;
// nothing here needs a display.
#include <gtest/gtest.h>

#include <string>

#include "InterfaceFunctions.h"
#include "Log.h"

namespace {

// Formats into a buffer of kMaxLineLength bytes and checks that the returned count equals the
// string length.
std::string line(unsigned char type, unsigned char to, unsigned char from, int length,
                 const unsigned char* data) {
  char out[Log::kMaxLineLength];
  int n = Log::formatMessageLine(out, type, to, from, length, data);
  EXPECT_EQ((size_t)n, std::string(out).size());
  return out;
}

// A raw message: start byte, header, then payload bytes 0x10, 0x11, ...
const unsigned char* message() {
  // The buffer is static so the returned pointer stays valid. Each call rewrites the same bytes.
  static unsigned char m[64];
  m[0] = 0xc6;
  // Type 1, then 0 and 3, then the payload length 2 as a high byte followed by a low byte.
  m[1] = 1;
  m[2] = 0;
  m[3] = 3;
  m[4] = 0;
  m[5] = 2;
  for (int i = 6; i < 64; i++) m[i] = (unsigned char)(0x10 + i - 6);
  return m;
}

TEST(LogLine, TypesAndColumns) {
  const unsigned char putChar[] = {0xc6, 0x01, 0x00, 0x03, 0x00, 0x02, 0x06, 0x41};
  // Type name, to, from and length are separated by tabs, followed by the hex of the 6 header
  // bytes and the 2 payload bytes: 16 digits.
  EXPECT_EQ(line(1, 0, 3, 2, putChar), "OS(1)\t0\t3\t2\tc601000300020641");
  struct {
    unsigned char type;
    const char* column;
  } types[] = {{1, "OS(1)\t"},    {2, "USER(2)\t"},  {3, "SYNC(3)\t"},     {0, "other(0)\t"},
               {4, "other(4)\t"}, {5, "other(5)\t"}, {255, "other(255)\t"}};
  for (auto& t : types) {
    SCOPED_TRACE(t.column);
    // Only types 1 to 3 have names. Every other type prints as other(n).
    EXPECT_EQ(line(t.type, 7, 255, 0, message()).substr(0, std::string(t.column).size()), t.column);
  }
  // "USER(2)\t" is 8 characters long, so characters 8 to 18 are the to, from and length columns.
  EXPECT_EQ(line(2, 255, 16, 300, message()).substr(8, 11), "255\t16\t300\t");
}

TEST(LogLine, HexDigitsByLength) {
  struct {
    int length;
    size_t digits;
  } cases[] = {{0, 12},
               {1, 14},
               {2, 16},
               {13, 38},
               {14, 40},
               {15, 40},
               {14428, 40},
               {65535, 40},
               {-6, 0},
               {-7, 0},
               {-2147483647 - 1, 0},
               {2147483647, 40}};
  // From the table: 12 digits for the header plus 2 per payload byte, capped at 40. Length 13
  // gives 12 + 26 = 38, and negative lengths give no hex at all.
  for (auto& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    std::string l = line(1, 0, 3, c.length, message());
    std::string hex = l.substr(l.rfind('\t') + 1);
    EXPECT_EQ(hex.size(), c.digits);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    if (c.digits >= 12) {
      EXPECT_EQ(hex.substr(0, 12), "c60100030002");
    }
    // Every case stays within 71 characters.
    EXPECT_LE(l.size(), 71u);
  }
  // Type, to and from of 255 with an INT_MIN length give the widest columns. Even this line must
  // fit the buffer, including its terminator.
  std::string longest = line(255, 255, 255, -2147483647 - 1, message());
  EXPECT_LT(longest.size(), (size_t)Log::kMaxLineLength);
}

TEST(Ctob, HexPairs) {
  struct {
    char high, low;
    unsigned char byte;
  } cases[] = {{'0', '0', 0x00}, {'4', '1', 0x41}, {'9', '9', 0x99},  {'a', 'f', 0xaf},
               {'f', 'f', 0xff}, {'c', '6', 0xc6}, {'0', 'a', 0x0a},  {'A', '1', 0x01},
               {'1', 'F', 0x10}, {'g', 'z', 0x00}, {' ', '\0', 0x00}, {'7', '/', 0x70}};
  // Lowercase hex digits are read as usual. Uppercase or other characters count as 0: 'A','1'
  // gives 0x01, '1','F' gives 0x10 and '7','/' gives 0x70.
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.high) + std::string(1, c.low));
    EXPECT_EQ(ctob(c.high, c.low), c.byte);
  }
}

}  // namespace
