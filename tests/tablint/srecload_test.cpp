// The S-record loader: file text in, result, name, load address and loaded
// bytes out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "srecload.h"
#include "test_records.h"

namespace {

// Consecutive byte values from first, wrapping at 256 through the BYTE cast.
Bytes seq(size_t n, BYTE first = 1) {
  Bytes b;
  for (size_t k = 0; k < n; ++k) b.push_back((BYTE)(first + k));
  return b;
}

// Hex digits in lower case; the record mark stays 'S'.
std::string lower(std::string line) {
  // Starting at index 2 leaves the 'S' and the type character as they were.
  for (size_t k = 2; k < line.size(); ++k) line[k] = (char)tolower((unsigned char)line[k]);
  return line;
}

const std::string HDR = "S00600004844521B";  // S0 "HDR"
// An S8 end record carrying the address 0xC1C000.
const std::string END = "S804C1C0007A";
// One S2 record at 0xC1C000 holding the four bytes of HDT_ID below.
const std::string DATA = record('2', 0xC1C000, 3, {0x07, 0x5B, 0xCD, 0x15});

struct Loaded {
  int result;
  std::string name;
  uint32_t load_address;
  bool have_data;
  Bytes bytes;  // the loaded extent
};

// Loads text through a real stream into a buffer of half the file size, as
// the program does.
Loaded load(const std::string& text) {
  // A tmpfile is a real stream, so read_line sees end of file the way it does on a disk file.
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  // Each data byte takes two hex characters, so half the text length bounds the data; calloc
  // zeroes the buffer, which is why unfilled gaps read 0.
  size_t size = text.size() / 2;
  BYTE* image = (BYTE*)calloc(size ? size : 1, 1);
  LoadInfo info;
  load_info_clear(&info);
  Loaded out;
  out.result = load_srec_file(f, image, size, &info);
  out.name = info.name;
  out.load_address = info.load_address;
  out.have_data = info.have_data;
  // Only the first loaded_size bytes count as loaded.
  out.bytes.assign(image, image + info.loaded_size);
  free(image);
  fclose(f);
  return out;
}

struct LoadCase {
  const char* what;
  std::string text;
  int result;
  std::string name;
  uint32_t load_address;
  Bytes bytes;
};

const Bytes HDT_ID = {0x07, 0x5B, 0xCD, 0x15};

std::vector<LoadCase> load_cases() {
  // 4 address bytes + 250 data bytes + 1 checksum = 255, the largest count one byte holds.
  const std::string long_line = record('3', 0xC1C000, 4, seq(250));  // count 255
  // DATA is 20 characters, so the line is 1120 long; read_line keeps 1023, an odd number of hex
  // characters.
  std::string over_1023 = DATA + std::string(1100, '0');
  // Bytes 2 and 3 are never written and stay zero from calloc.
  Bytes gap = {1, 2, 0, 0, 3, 4};
  // Results: 1 is success; an empty file or a missing end record gives -1 with a final newline and
  // 0 without one; -2 an empty line or one not starting with S; -3 an odd number of characters; -4
  // a short record or a bad checksum; -5 a count too small for the address; -6 data outside the
  // buffer. Name, address and bytes are as they stood when loading stopped.
  return {
      {"LF line ends", HDR + "\n" + DATA + "\n" + END + "\n", 1, "HDR", 0xC1C000, HDT_ID},
      {"CR LF line ends", HDR + "\r\n" + DATA + "\r\n" + END + "\r\n", 1, "HDR", 0xC1C000, HDT_ID},
      {"lower-case hex", lower(HDR) + "\n" + lower(DATA) + "\n" + lower(END) + "\n", 1, "HDR",
       0xC1C000, HDT_ID},
      {"no final newline after the end record", HDR + "\n" + DATA + "\n" + END, 1, "HDR", 0xC1C000,
       HDT_ID},
      {"lines after the end record are not read", DATA + "\n" + END + "\nrubbish\n\nS1\n", 1, "",
       0xC1C000, HDT_ID},
      {"S5 and other types are skipped",
       DATA + "\nS5030001FB\n" + record('4', 0, 2, {1}) + "\n" + record('X', 0, 2, {}) + "\n" +
           END + "\n",
       1, "", 0xC1C000, HDT_ID},
      {"a later S0 replaces the name",
       HDR + "\n" + record('0', 0, 2, {'a', 'b'}) + "\n" + END + "\n",
       1,
       "ab",
       0,
       {}},
      {"count of 255", long_line + "\n" + END + "\n", 1, "", 0xC1C000, seq(250)},
      {"count of 128", record('1', 0x100, 2, seq(125)) + "\n" + END + "\n", 1, "", 0x100, seq(125)},
      {"S0 and end only: load address stays 0", HDR + "\nS9030000FC\n", 1, "HDR", 0, {}},
      {"a first record at address 0 still counts as the first",
       record('1', 0, 2, {1, 2}) + "\n" + record('1', 4, 2, {3, 4}) + "\n" + END + "\n", 1, "", 0,
       gap},
      {"unfilled gaps are zero",
       record('2', 0xC1C000, 3, {1, 2}) + "\n" + record('2', 0xC1C004, 3, {3, 4}) + "\n" + END +
           "\n",
       1, "", 0xC1C000, gap},
      {"records out of order above the first",
       record('2', 0xC1C004, 3, {3, 4}) + "\n" + record('2', 0xC1C004, 3, {5}) + "\n" + END + "\n",
       1,
       "",
       0xC1C004,
       {5, 4}},
      // failures
      {"empty file", "", -1, "", 0, {}},
      {"no end record, final newline", HDR + "\n" + DATA + "\n", -1, "HDR", 0xC1C000, HDT_ID},
      {"no end record, no final newline", HDR + "\n" + DATA, 0, "HDR", 0xC1C000, HDT_ID},
      {"empty line", HDR + "\n\n" + END + "\n", -2, "HDR", 0, {}},
      {"empty CR LF line", HDR + "\r\n\r\n" + END + "\r\n", -2, "HDR", 0, {}},
      {"line not starting with S", "X" + HDR.substr(1) + "\n", -2, "", 0, {}},
      {"odd number of characters", "S00600004844521B0\n", -3, "", 0, {}},
      {"a lone CR is a character", HDR + "\r\r\n", -3, "", 0, {}},
      {"line over 1023 characters: the kept part has an odd length",
       over_1023 + "\n" + END + "\n",
       -3,
       "",
       0,
       {}},
      {"bare S1", "S1\n" + END + "\n", -4, "", 0, {}},
      {"bare S", "S\n" + END + "\n", -4, "", 0, {}},
      {"wrong checksum", "S00600004844521C\n", -4, "", 0, {}},
      {"lower-case digits with a wrong checksum", "S00600004844521f\n", -4, "", 0, {}},
      {"fewer bytes than the count claims", "S0100000FF\n", -4, "", 0, {}},
      {"count below address length + 1 (S1)", "S10200FD\n", -5, "", 0, {}},
      {"count below address length + 1 (S0)", "S00200FD\n", -5, "", 0, {}},
      {"count below address length + 1 (S2)", "S2030000FC\n", -5, "", 0, {}},
      {"count below address length + 1 (S7)", "S704000000FB\n", -5, "", 0, {}},
      {"data below the first record",
       DATA + "\n" + record('2', 0xC1BFFF, 3, {9}) + "\n" + END + "\n", -6, "", 0xC1C000, HDT_ID},
      {"data beyond the buffer", DATA + "\n" + record('2', 0xC1C100, 3, {9}) + "\n" + END + "\n",
       -6, "", 0xC1C000, HDT_ID},
      {"address far above: no 32-bit wrap",
       record('3', 0x10, 4, {1}) + "\n" + record('3', 0xFFFFFFFF, 4, {9}) + "\n" + END + "\n",
       -6,
       "",
       0x10,
       {1}},
  };
}

// have_data is loaded but not compared here.
TEST(SrecLoad, TableOfFiles) {
  for (const LoadCase& c : load_cases()) {
    SCOPED_TRACE(c.what);
    Loaded got = load(c.text);
    EXPECT_EQ(c.result, got.result);
    EXPECT_EQ(c.name, got.name);
    EXPECT_EQ(c.load_address, got.load_address);
    EXPECT_EQ(c.bytes, got.bytes);
  }
}

// 2 address bytes + 252 name bytes + 1 checksum = 255, the largest S0 record a count byte allows.
TEST(SrecLoad, NameOfLongestS0) {
  Bytes name(252, 'n');
  Loaded got = load(record('0', 0, 2, name) + "\n" + END + "\n");
  EXPECT_EQ(1, got.result);
  EXPECT_EQ(std::string(252, 'n'), got.name);
}

// The rest of an overlong line is dropped up to its newline, so the next call starts on the
// following line; CR LF is stripped, a last line without a newline still counts, and the call
// after it returns 0.
TEST(SrecLoad, ReadLineKeeps1023CharactersAndDropsTheRest) {
  FILE* f = tmpfile();
  std::string first(1100, 'A');
  fprintf(f, "%s\nS9030000FC\r\nlast", first.c_str());
  rewind(f);
  char line[SREC_LINE_SIZE];
  ASSERT_EQ(1, read_line(line, f));
  EXPECT_EQ(std::string(1023, 'A'), line);
  ASSERT_EQ(1, read_line(line, f));
  EXPECT_STREQ("S9030000FC", line);
  ASSERT_EQ(1, read_line(line, f));
  EXPECT_STREQ("last", line);
  EXPECT_TRUE(feof(f));
  EXPECT_EQ(0, read_line(line, f));
  fclose(f);
}

// 1022 characters plus CR is 1023: the CR still fits in the buffer but is dropped.
TEST(SrecLoad, ReadLineDropsCrOfA1023CharacterLine) {
  FILE* f = tmpfile();
  std::string text(1022, 'B');
  fprintf(f, "%s\r\nnext\n", text.c_str());
  rewind(f);
  char line[SREC_LINE_SIZE];
  ASSERT_EQ(1, read_line(line, f));
  EXPECT_EQ(text, line);
  ASSERT_EQ(1, read_line(line, f));
  EXPECT_STREQ("next", line);
  fclose(f);
}

TEST(SrecLoad, HexPairs) {
  // Each case is a character pair and the byte it must give; the last five pin down how characters
  // outside the hex digits are taken.
  struct {
    char high, low;
    BYTE value;
  } cases[] = {
      {'0', '0', 0x00},
      {'F', 'F', 0xFF},
      {'1', 'F', 0x1F},
      {'1', 'f', 0x1F},
      {'a', 'b', 0xAB},
      {'c', 'D', 0xCD},
      {'9', 'e', 0x9E},
      // other characters keep their value by the same rule and are not rejected
      {'G', '0', 0x00},         // 'G' is 16: shifted out of the byte
      {'0', 'G', 0x10},         // but ORed in full as the low digit
      {'/', '0', 0xF0},         // '/' is -1
      {'0', (char)0xC1, 0x91},  // above 0x7F counts as negative: 0xC1 - 48
      {'g', '0', 0x00},         // 'g' - 55 = 48: its high bits fall off
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.high) + c.low);
    EXPECT_EQ(c.value, hex_pair_value(c.high, c.low));
  }
}

TEST(SrecLoad, DecodeInPlace) {
  char line[SREC_LINE_SIZE] = "S1030A0B";
  // Hex pairs from index 2 are replaced in place by their bytes; "S" and the type character stay.
  EXPECT_EQ(1, decode_hex_line(line));
  EXPECT_EQ('S', line[0]);
  EXPECT_EQ('1', line[1]);
  EXPECT_EQ(0x03, (BYTE)line[2]);
  EXPECT_EQ(0x0A, (BYTE)line[3]);
  EXPECT_EQ(0x0B, (BYTE)line[4]);
  char odd[SREC_LINE_SIZE] = "S1030";
  // An odd number of hex characters is refused with 0.
  EXPECT_EQ(0, decode_hex_line(odd));
  char bare[SREC_LINE_SIZE] = "S";
  // A line with no hex digits at all decodes with 1.
  EXPECT_EQ(1, decode_hex_line(bare));
}

}  // namespace
