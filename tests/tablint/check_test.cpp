// The HDT layer and the checks on images that lead outside their data. Each
// image lies in a heap block of exactly its size, so that the sanitizer build
// catches any read past it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "check.h"
#include "hdt.h"
#include "tablint.h"
#include "test_records.h"

namespace {

// Every image in this file is built on the assumption that it is loaded at this address.
const uint32_t BASE = HDT_LOAD_ADDRESS;

// The value is written big-endian, and the vector grows when the write falls past its end, so
// images can be extended by writing beyond them.
void put16(Bytes& b, size_t at, int v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = (unsigned char)(v >> 8);
  b[at + 1] = (unsigned char)v;
}

// The high half goes first, giving a big-endian 32-bit value.
void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, (int)(v >> 16));
  put16(b, at + 2, (int)(v & 0xFFFF));
}

// Header and an entry at offset 8 + 16 * i; the caller appends the rest.
Bytes header(uint32_t directory = BASE + 8) {
  Bytes b;
  // The id goes at offset 0 and the directory address at 4; the default BASE + 8 puts the
  // directory right after this 8-byte header.
  put32(b, 0, (uint32_t)HDT_ID);
  put32(b, 4, directory);
  return b;
}

// Entry layout: a 16-bit type at +0, a zero 16-bit word at +2, up to seven name bytes from +4,
// byte +11 left as it was, and the 32-bit data address at +12.
void entry(Bytes& b, int i, int type, const char* name7, uint32_t data_area) {
  size_t at = 8 + 16 * (size_t)i;
  put16(b, at, type);
  put16(b, at + 2, 0);
  // The entry's 16 bytes must exist before the name is copied in; an image already longer than the
  // entry is never shrunk.
  b.resize(at + 16 > b.size() ? at + 16 : b.size());
  // A seven-character name fills its field with no NUL, which NamesAreTakenFromTheirOwnBytes
  // relies on.
  memcpy(&b[at + 4], name7, strnlen(name7, 7));
  put32(b, at + 12, data_area);
}

// An image whose heap block ends exactly where the data ends.
struct Image {
  // The block is exactly as long as the data, so any read past it shows up in a sanitizer build;
  // an empty image still gets one byte from malloc, but its view length stays 0.
  explicit Image(const Bytes& b) : data((BYTE*)malloc(b.size() ? b.size() : 1)) {
    if (!b.empty()) memcpy(data, b.data(), b.size());
    view = {data, b.size(), BASE};
  }
  ~Image() { free(data); }
  BYTE* data;
  HdtImage view;
};

std::string check_output(const Bytes& b, bool verbose = true, bool summary = true) {
  Image img(b);
  HdtDirectory dir;
  // EXPECT rather than ASSERT: a failed directory search is reported but the run goes on, so
  // callers pass only images whose directory is found.
  EXPECT_EQ(HDT_LAYOUT_OK, hdt_find_directory(img.view, &dir));
  LoadInfo info;
  load_info_clear(&info);
  char* text = NULL;
  size_t size = 0;
  // Listing and check output go into one memory buffer; text and size are read only after fclose.
  FILE* out = open_memstream(&text, &size);
  list_hdt(img.view, dir, info, out);
  check_hdt(dir, info, img.view, verbose, summary, out);
  fclose(out);
  std::string s(text, size);
  free(text);
  return s;
}

// A span is inside when it fits in the 32 bytes: BASE + 28 with length 4 ends exactly at the end,
// BASE + 29 runs one byte over, an empty span at BASE + 32 is allowed, and 0xFFFFFFFF or a length
// of (size_t)-1 must not wrap around into the data.
TEST(HdtLayout, BytesAtStayInsideTheData) {
  Bytes b(32);
  Image img(b);
  struct {
    uint32_t address;
    size_t length;
    bool inside;
  } cases[] = {
      {BASE, 32, true},       {BASE + 28, 4, true},
      {BASE + 29, 4, false},  {BASE + 32, 0, true},
      {BASE + 32, 1, false},  {BASE - 1, 1, false},
      {0, 4, false},          {0xFFFFFFFF, 4, false},
      {0xFFFFFFFF, 0, false}, {BASE, (size_t)-1, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.inside, hdt_bytes_at(img.view, c.address, c.length) != NULL);
  }
}

TEST(HdtLayout, FindDirectory) {
  Bytes ok = header();
  put16(ok, 8, HDT_END);  // the end entry's type id alone may end the data
  Bytes one = header();
  entry(one, 0, HDT_SERVO, "S", BASE);
  // The one entry takes bytes 8 to 23, so the end entry's type id goes at 24.
  put16(one, 24, HDT_END);
  Bytes cut_entry = header();
  entry(cut_entry, 0, HDT_SERVO, "S", BASE);
  // 23 bytes in all: the entry lacks its last byte, so no end entry can be found.
  cut_entry.resize(8 + 15);
  Bytes cut_end = one;
  // 25 bytes: only one of the end entry's two type-id bytes is present.
  cut_end.resize(8 + 16 + 1);
  Bytes high = header(0xFFFFFFFF);
  put16(high, 8, HDT_END);
  Bytes low = header(0);
  put16(low, 8, HDT_END);
  // In a 10-byte image BASE + 9 is the last byte, too little for a two-byte type id.
  Bytes last_byte = header(BASE + 9);
  put16(last_byte, 8, HDT_END);
  struct {
    const char* what;
    Bytes image;
    int result;
    int count;
  } cases[] = {
      {"end entry only", ok, HDT_LAYOUT_OK, 0},
      {"one entry", one, HDT_LAYOUT_OK, 1},
      {"header cut short", Bytes(7), HDT_LAYOUT_SHORT_HEADER, 0},
      {"entry cut short", cut_entry, HDT_LAYOUT_NO_END_ENTRY, 0},
      {"end entry cut short", cut_end, HDT_LAYOUT_NO_END_ENTRY, 0},
      {"directory at 0xFFFFFFFF", high, HDT_LAYOUT_DIRECTORY_OUTSIDE, 0},
      {"directory at 0", low, HDT_LAYOUT_DIRECTORY_OUTSIDE, 0},
      {"directory on the last byte", last_byte, HDT_LAYOUT_DIRECTORY_OUTSIDE, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image img(c.image);
    // Zeroed so that the count comparison never reads an unset field.
    HdtDirectory dir = {0, 0};
    EXPECT_EQ(c.result, hdt_find_directory(img.view, &dir));
    if (c.result == HDT_LAYOUT_OK) {
      EXPECT_EQ(c.count, dir.count);
    }
  }
}

TEST(HdtCheck, NamesAreTakenFromTheirOwnBytes) {
  // INFO record last in the data, its 11-byte name and the id filling it to the end.
  Bytes b = header();
  entry(b, 0, HDT_INFO, "INFOXYZ", BASE + 8 + 32);
  put16(b, 24, HDT_END);
  // The padding fills the INFO record with 'N', so its whole 11-byte name field is 'N' with no NUL
  // after it.
  b.resize(8 + 32 + 56, 'N');
  put32(b, 40 + 4, 3);
  // The ID is the very last byte of the data, so reading it must not pass the end of the heap
  // block.
  b.back() = 42;
  std::string out = check_output(b);
  EXPECT_NE(std::string::npos, out.find("1.\tINFO\t\"INFOXYZ\"\t(-10000:0)\n"));
  EXPECT_NE(std::string::npos, out.find("Zentor version: Qz3, name: NNNNNNNNNNN and ID: 42\n"));
}

TEST(HdtCheck, RecordsOutsideAreErrorsNotReads) {
  Bytes b = header();
  // Address 0 is below BASE, so the INFO record lies outside.
  entry(b, 0, HDT_INFO, "INFO", 0);
  // Adding the record's length to 0xFFFFFFF0 would wrap past 32 bits.
  entry(b, 1, HDT_MOTOR, "M", 0xFFFFFFF0);
  put16(b, 56, HDT_END);  // the data ends after the end entry's type id: 58 bytes
  entry(b, 2, HDT_COMPASS, "C", BASE + 58 - 21);  // 22 bytes needed, 21 there
  std::string out = check_output(b);
  EXPECT_NE(std::string::npos,
            out.find("[ERROR] INFO \"INFO\" has its record at 0x0 outside the loaded data\n"));
  EXPECT_NE(std::string::npos,
            out.find("[ERROR] MOTOR \"M\" has its record at 0xfffffff0 outside the loaded data\n"));
  EXPECT_NE(std::string::npos,
            out.find("[ERROR] COMPASS \"C\" has its record at 0xc1c025 outside the loaded data\n"));
  // The INFO entry is present, so the three records outside are the only errors.
  EXPECT_NE(std::string::npos, out.find("Found 3 errors and 0 warnings\n"));
}

TEST(HdtCheck, NegativeChannelsAreInvalidAndIndexNothing) {
  Bytes b = header();
  // The records start after five 16-byte entries (four plus the end entry), at offset 88; SERVO,
  // PSD, MOTOR and QUAD follow at +0, +8, +28 and +52.
  size_t rec = 8 + 16 * 5;
  entry(b, 0, HDT_SERVO, "S", BASE + (uint32_t)rec);
  entry(b, 1, HDT_PSD, "P", BASE + (uint32_t)rec + 8);
  entry(b, 2, HDT_MOTOR, "M", BASE + (uint32_t)rec + 28);
  entry(b, 3, HDT_QUAD, "Q", BASE + (uint32_t)rec + 52);
  put16(b, 8 + 16 * 4, HDT_END);
  // Read as a signed 32-bit value, 0x80000000 is -2147483648, the channel in the first expected
  // message.
  put32(b, rec + 4, 0x80000000);    // SERVO tpu_channel
  put16(b, rec + 8 + 2, 0x8000);    // PSD tpu_channel
  put32(b, rec + 8 + 4, 0xE00800);  // PSD input latch, channel -1
  put16(b, rec + 8 + 8, 0xFFFF);
  put32(b, rec + 8 + 12, 0xFFFA13);  // PSD output on PortE, channel -32768
  put16(b, rec + 8 + 16, 0x8000);
  put32(b, rec + 28 + 4, 0xFFFFFFFF);  // MOTOR tpu_channel -1
  put32(b, rec + 28 + 16, 0xE00803);   // base 24
  // Written as a 16-bit value: with base 24, -25 gives channel -1 and -24 gives channel 0, which
  // is valid and reported only as INFO.
  put16(b, rec + 28 + 20, -25);        // forward channel -1
  put16(b, rec + 28 + 22, -24);        // backward channel 0
  put32(b, rec + 52 + 4, 0x7FFFFFFF);  // QUAD master far above
  put32(b, rec + 52 + 8, 0xFFFFFFF1);  // QUAD slave -15
  std::string out = check_output(b);
  const char* want[] = {
      "[ERROR] SERVO \"S\" uses an invalid TPU channel: -2147483648 (max is 14)\n",
      "[ERROR] PSD \"P\" uses an invalid TPU channel: -32768 (max is 14)\n",
      "[ERROR] PSD \"P\" uses an invalid inlatch channel: -1 (max is 7)\n",
      "[ERROR] PSD \"P\" uses an invalid outlatch channel: -32768 (max is 7)\n",
      "[ERROR] MOTOR \"M\" uses an invalid TPU channel: -1 (max is 14)\n",
      "[ERROR] MOTOR \"M\" uses an invalid forward outlatch channel: -1 (max is 7)\n",
      "[INFO] MOTOR \"M\" uses backward outlatch channel: 0\n",
      "[ERROR] QUAD \"Q\" uses an invalid master TPU channel: 2147483647 (max is 14)\n",
      "[ERROR] QUAD \"Q\" uses an invalid slave TPU channel: -15 (max is 14)\n",
      "Found 9 errors and 0 warnings\n",  // one more: no INFO entry
  };
  // On a miss, the whole output is printed after the missing line.
  for (const char* w : want) EXPECT_NE(std::string::npos, out.find(w)) << w << "\nin:\n" << out;
}

// The whole run on S-record text, through a memory stream.
int run_text(const std::string& text, std::string* out_text) {
  // The stream only reads, so dropping const from the string's data is harmless.
  FILE* in = fmemopen((void*)text.data(), text.size(), "r");
  char* buf = NULL;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  TablintOptions options = {true, true, true};
  // The input size is the text's size, as the program is given the file size.
  int code = tablint_run(in, text.size(), "t.hex", options, out);
  fclose(out);
  fclose(in);
  *out_text = std::string(buf, size);
  free(buf);
  return code;
}

TEST(TablintRun, HostileLayoutsEndWithTheirMessage) {
  Bytes no_end = header();
  entry(no_end, 0, HDT_SERVO, "S", BASE);
  Bytes short_header = header();
  short_header.resize(6);
  struct {
    const char* what;
    Bytes image;
    uint32_t address;
    const char* message;
  } cases[] = {
      {"directory at 0xFFFFFFFF",
       [] {
         Bytes b = header(0xFFFFFFFF);
         // A type id of -1 in the directory's place, which in any case lies outside the data.
         put16(b, 8, -1);
         return b;
       }(),
       BASE,
       "This file is not a valid HDT file because its directory at ffffffff lies outside the "
       "loaded data\n"},
      {"no end entry", no_end, BASE,
       "This file is not a valid HDT file because its directory at c1c008 has no end entry inside "
       "the loaded data\n"},
      {"short header", short_header, BASE,
       "This file is not a valid HDT file because it holds only 6 bytes, fewer than the 8 of its "
       "header\n"},
      {"loaded elsewhere", header(), BASE + 1,
       "This file is not a valid HDT file because it starts at c1c001 instead of 0xc1c000\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    // Each hostile layout ends the run with exit code 1, and its message is the only output.
    EXPECT_EQ(1, run_text(srec_file("x", c.address, c.image), &out));
    EXPECT_EQ(c.message, out);
  }
}

TEST(TablintRun, FindingsDoNotChangeTheExitCode) {
  Bytes b = header();
  put16(b, 8, HDT_END);
  std::string out;
  // Exit code 0 although an error is reported: findings do not change the exit code.
  EXPECT_EQ(0, run_text(srec_file("empty", BASE, b), &out));
  EXPECT_NE(std::string::npos, out.find("[ERROR] the INFO structure is missing in this HDT\n"));
  EXPECT_NE(std::string::npos, out.find("Checked 0 HDT-entries\nFound 1 errors and 0 warnings\n"));
}

}  // namespace
