// S-record lines, check values and image files in memory and on disk.
#include "commands.h"
#include "fatal.h"
#include "imagefile.h"
#include "srecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A file that holds the given bytes and is removed at the end.
class TempFile {
 public:
  // mkstemp replaces the X characters with a unique name and creates the file; if it fails, the
  // path stays the template and nothing is written, so contents later returns an empty string.
  explicit TempFile(const std::string& bytes) {
    char tmpl[] = "/tmp/convix-unit-XXXXXX";
    int fd = mkstemp(tmpl);
    path_ = tmpl;
    if (fd >= 0) {
      if (!bytes.empty()) {
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      }
      close(fd);
    }
  }
  // The file is removed when the object leaves scope, also when an assertion ends the test early.
  ~TempFile() { unlink(path_.c_str()); }
  const char* path() const { return path_.c_str(); }
  std::string contents() const {
    std::string s;
    FILE* f = fopen(path(), "rb");
    if (!f) return s;
    int c;
    while ((c = getc(f)) != EOF) s.push_back(static_cast<char>(c));
    fclose(f);
    return s;
  }

 private:
  std::string path_;
};

// Reads one record from text through a real stream.
int read_from(const std::string& text, SRecord* rec) {
  // fmemopen reads straight from the string's bytes; the cast is needed because it takes a
  // non-const buffer, and read mode does not write to it.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  int rc = read_srecord(rec, f);
  fclose(f);
  return rc;
}

TEST(SRecord, ReadsLines) {
  std::string s3_98 = "S32A00001000";  // count 0x2A: 4 address, 37 data, checksum
  {
    // The sum starts with the count byte and the only nonzero address byte; the checksum is 0xFF
    // minus its low byte, the ones' complement.
    unsigned sum = 0x2A + 0x10;
    for (int i = 0; i < 37; ++i) {
      char two[3] = {};
      put_hex_byte(static_cast<uint8_t>(i * 7), two);
      s3_98 += two;
      sum += static_cast<unsigned>(i * 7) & 0xFF;
    }
    char two[3] = {};
    put_hex_byte(static_cast<uint8_t>(0xFF - (sum & 0xFF)), two);
    s3_98 += two;
  }
  // 2 mark characters plus 43 byte pairs (count, 4 address bytes, 37 data bytes, checksum) give
  // 88.
  ASSERT_EQ(s3_98.size(), 88u);
  // A record of 98 characters: S3 with 42 data bytes.
  std::string s3_full = "S32F00000000" + std::string(84, '0');
  s3_full += "D0";  // 0xFF - 0x2F
  // 2 + 2 + 8 + 84 + 2 = 98 characters.
  ASSERT_EQ(s3_full.size(), 98u);

  struct Case {
    const char* what;
    std::string text;
    int rc;
    char type;
    unsigned length;
    uint32_t address;
  } cases[] = {
      {"S0 example", "S0060000616263D3\r\n", CVX_OK, '0', 3, 0},
      {"S3 example", "S31A00000100000102030405060708090A0B0C0D0E0F101112131412\r\n", CVX_OK, '3',
       21, 0x100},
      {"S7 example", "S70500000100F9\r\n", CVX_OK, '7', 0, 0x100},
      {"S9 example", "S9030000FC\n", CVX_OK, '9', 0, 0},
      {"lower-case hex", "S31a00000100000102030405060708090a0b0c0d0e0f101112131412\n", CVX_OK, '3',
       21, 0x100},
      {"trailing spaces", "S9030000FC   \n", CVX_OK, '9', 0, 0},
      {"trailing text", "S9030000FC garbage\n", CVX_OK, '9', 0, 0},
      {"no line end at the end of the file", "S9030000FC", CVX_OK, '9', 0, 0},
      {"S2 has 3 address bytes",
       "S20601234500009"
       "0\n",
       CVX_OK, '2', 2, 0x012345},
      {"S8 has 3 address bytes",
       "S804012345"
       "92\n",
       CVX_OK, '8', 0, 0x012345},
      {"S5 has 2 address bytes", "S5030001FB\n", CVX_OK, '5', 0, 1},
      {"S6 reads a 2-byte address", "S6040001AA50\n", CVX_OK, '6', 1, 1},
      {"S1 with count 03 has no data", "S1031234B6\n", CVX_OK, '1', 0, 0x1234},
      {"S1 with count 02", "S1021234B7\n", CVX_HEX_DIGIT, 0, 0, 0},
      {"count beyond the line", "S1101234B6\n", CVX_HEX_DIGIT, 0, 0, 0},
      {"bad checksum", "S9030000FD\n", CVX_SREC_CHECKSUM, 0, 0, 0},
      {"bad hex digit", "S9030G00FC\n", CVX_HEX_DIGIT, 0, 0, 0},
      {"short line", "S9\n", CVX_HEX_DIGIT, 0, 0, 0},
      {"lower-case mark", "s9030000FC\n", CVX_SREC_FORMAT, 0, 0, 0},
      {"blank line", "\n", CVX_SREC_FORMAT, 0, 0, 0},
      {"leading space", " S9030000FC\n", CVX_SREC_FORMAT, 0, 0, 0},
      {"no type digit", "SX030000FC\n", CVX_SREC_FORMAT, 0, 0, 0},
      {"end of file", "", CVX_UNEXPECTED_EOF, 0, 0, 0},
      {"88 characters and CR LF", s3_98 + "\r\n", CVX_OK, '3', 37, 0x1000},
      {"98 characters and CR LF", s3_full + "\r\n", CVX_OK, '3', 42, 0},
      {"98 characters and LF", s3_full + "\n", CVX_OK, '3', 42, 0},
      {"100 characters run into the buffer end", "S330000000000" + std::string(87, '0') + "\n",
       CVX_HEX_DIGIT, 0, 0, 0},
      {"NUL inside the line", std::string("S9030\0000FC\n", 10), CVX_HEX_DIGIT, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SRecord rec;
    // Cleared so that no field carries a value over between cases; fields are compared only when
    // both the expected and the actual result are CVX_OK.
    std::memset(&rec, 0, sizeof rec);
    int rc = read_from(c.text, &rec);
    EXPECT_EQ(rc, c.rc) << convix_error_text(rc);
    if (rc == CVX_OK && c.rc == CVX_OK) {
      EXPECT_EQ(rec.type, c.type);
      EXPECT_EQ(rec.length, c.length);
      EXPECT_EQ(rec.address, c.address);
    }
  }
}

TEST(SRecord, ExampleDataAndCutLines) {
  SRecord rec;
  ASSERT_EQ(read_from("S0060000616263D3\r\n", &rec), CVX_OK);
  EXPECT_EQ(Bytes(rec.data, rec.data + rec.length), (Bytes{0x61, 0x62, 0x63}));

  // A line longer than 99 characters is cut; its rest is read as a line of
  // its own. Here the rest is itself a valid record.
  std::string line = "S9030000FC" + std::string(89, ' ') + "S9030000FC\n";
  // 10 record characters plus 89 spaces make 99, so the cut falls just before the second S9 mark,
  // which is then read as a record of its own; the third read finds the end.
  FILE* f = fmemopen(const_cast<char*>(line.data()), line.size(), "rb");
  EXPECT_EQ(read_srecord(&rec, f), CVX_OK);
  EXPECT_EQ(read_srecord(&rec, f), CVX_OK);
  EXPECT_EQ(rec.type, '9');
  EXPECT_EQ(read_srecord(&rec, f), CVX_UNEXPECTED_EOF);
  fclose(f);
}

TEST(SRecord, WritesExampleLines) {
  Bytes counting;
  for (int i = 0; i <= 0x14; ++i) counting.push_back(static_cast<uint8_t>(i));
  const uint8_t abc[] = {'a', 'b', 'c'};
  struct Case {
    char type;
    unsigned length;
    uint32_t address;
    const uint8_t* data;
    const char* line;
  } cases[] = {
      {'0', 3, 0, abc, "S0060000616263D3\r\n"},
      {'3', 21, 0x100, counting.data(),
       "S31A00000100000102030405060708090A0B0C0D0E0F101112131412\r\n"},
      {'7', 0, 0x100, nullptr, "S70500000100F9\r\n"},
      {'9', 0, 0, nullptr, "S9030000FC\r\n"},
      {'2', 0, 0xABCDEF, nullptr,
       "S804ABCDEF"
       "94\r\n"},
  };
  // The fifth case is set up with type '2' and switched to '8' here, matching the S8 mark of its
  // expected line.
  cases[4].type = '8';
  for (const Case& c : cases) {
    char* buf = nullptr;
    size_t len = 0;
    // open_memstream collects the output in a growing buffer; buf and len are valid only after
    // fclose, and the buffer must be released with free.
    FILE* f = open_memstream(&buf, &len);
    EXPECT_EQ(write_srecord(c.type, c.length, c.address, c.data, f), CVX_OK);
    fclose(f);
    EXPECT_EQ(std::string(buf, len), c.line);
    free(buf);
  }
}

TEST(CheckValue, KnownValues) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  // Traced through the bytewise definition below: one byte gives 0x61; for two, 0x61 shifted is
  // 0xC2, and XOR 0x6162 gives 0x61A0; for three, 0xC340 XOR 0x6263 gives 0xA123.
  EXPECT_EQ(block_checksum(abc, 1), 0x0061);
  EXPECT_EQ(block_checksum(abc, 2), 0x61A0);
  EXPECT_EQ(block_checksum(abc, 3), 0xA123);
  EXPECT_EQ(block_checksum(abc, 0), 0);
}

// The check value one byte at a time, as the format defines it.
uint16_t check_value_bytewise(const uint8_t* bytes, size_t count) {
  uint32_t c = 0;
  uint32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    // Shifts the 16-bit value left once, folding in 0x8005 when the top bit falls off, then XORs
    // in the previous and current byte as one 16-bit word.
    c = (c & 0x8000) ? ((c << 1) & 0xFFFF) ^ 0x8005 : (c << 1) & 0xFFFF;
    c ^= (previous << 8) | bytes[i];
    previous = bytes[i];
  }
  return static_cast<uint16_t>(c);
}

// The table-driven check value agrees with the bytewise one at every length
// around its stretches and at every alignment.
TEST(CheckValue, AgreesWithBytewiseDefinition) {
  Bytes data(1024 + 64);
  uint32_t x = 12345;
  // A fixed linear congruential sequence, taking bits from bit 23 upward, so the data is the same
  // on every run.
  for (auto& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23);
  // Offsets 1 and 7 put the data at odd alignments; lengths 0 to 80 and 1024 cover every partial
  // stretch and a whole block.
  for (size_t start : {0, 1, 7}) {
    for (size_t len = 0; len <= 80; ++len) {
      ASSERT_EQ(block_checksum(data.data() + start, len),
                check_value_bytewise(data.data() + start, len))
          << "start " << start << " length " << len;
    }
    EXPECT_EQ(block_checksum(data.data() + start, 1024),
              check_value_bytewise(data.data() + start, 1024));
  }
  Bytes ones(1024, 0xFF);
  EXPECT_EQ(block_checksum(ones.data(), ones.size()),
            check_value_bytewise(ones.data(), ones.size()));
}

TEST(CheckValue, DetectsEverySingleByteChange) {
  Bytes block(1024);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31 + 7);
  uint16_t good = block_checksum(block.data(), block.size());
  // Every seventh byte, 147 positions, each changed by 15 deltas from 1 to 239, so 2205 altered
  // blocks are checked.
  for (size_t i = 0; i < block.size(); i += 7) {
    for (int delta = 1; delta < 256; delta += 17) {
      Bytes bad = block;
      bad[i] = static_cast<uint8_t>(bad[i] + delta);
      ASSERT_NE(block_checksum(bad.data(), bad.size()), good) << "byte " << i << " delta " << delta;
    }
  }
}

// The worked example: image "os", load 0x100, entry 0x104, data "xyz".
void fill_example(ImageFile* image) {
  image->set_name("os", 2);
  image->load_address = 0x100;
  image->entry_address = 0x104;
  uint8_t* d = image_alloc(3);
  std::memcpy(d, "xyz", 3);
  image->adopt(d, 3);
}

// Turns pairs of hex digits into bytes and skips spaces, so the expected files can be written in
// readable groups.
std::string hexs(const char* s) {
  std::string out;
  for (const char* p = s; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

TEST(ImageFiles, WorkedExampleInAllThreeForms) {
  const std::string plain_bin = hexs("42 30 02 6F 73 00000100 00000003 00000104 3A23 78797A 8868");
  const std::string srec = "S00500006F7318\r\nS3080000010078797A8B\r\nS70500000104F5\r\n";
  struct Case {
    const char* what;
    bool binary;
    bool compressed;
  } cases[] = {{"binary", true, false},
               {"compressed binary", true, true},
               {"S-record", false, false},
               {"compressed S-record", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile out("");
    ImageFile image;
    fill_example(&image);
    int rc = c.binary ? write_binary_image(out.path(), &image, c.compressed)
                      : write_srec_image(out.path(), &image, c.compressed);
    ASSERT_EQ(rc, CVX_OK);
    EXPECT_EQ(image.data, nullptr) << "the writer releases the data";
    // Read after the writer has closed the file; the exact bytes are compared only for the forms
    // the test spells out.
    std::string bytes = out.contents();
    if (c.binary && !c.compressed) {
      EXPECT_EQ(bytes, plain_bin);
    }
    if (!c.binary && !c.compressed) {
      EXPECT_EQ(bytes, srec);
    }
    if (c.binary && c.compressed) {
      std::string block =
          hexs("514A 00000003 0000010A 0012D687") + std::string(22, '\0') + hexs("01000000 78797A");
      std::string expect = hexs("42 31 02 6F 73 00000100 0000002B 00000104 00000003 B271") + block;
      // The check value over the compressed block is appended high byte first.
      uint16_t check = block_checksum(reinterpret_cast<const uint8_t*>(block.data()), block.size());
      expect.push_back(static_cast<char>(check >> 8));
      expect.push_back(static_cast<char>(check));
      EXPECT_EQ(bytes, expect);
    }
    ImageFile back;
    uint32_t compressed = 0;
    rc = c.binary ? read_binary_image(out.path(), &back, &compressed)
                  : read_srec_image(out.path(), &back, &compressed);
    ASSERT_EQ(rc, CVX_OK) << convix_error_text(rc);
    // The third argument reports 43 for the compressed forms and 0 for the plain ones.
    EXPECT_EQ(compressed, c.compressed ? 43u : 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.name), back.name_length), "os");
    EXPECT_EQ(back.load_address, 0x100u);
    EXPECT_EQ(back.entry_address, 0x104u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data), back.size), "xyz");
  }
}

TEST(ImageFiles, SizesAndNamesRoundTrip) {
  // The last is big enough to be laid out for huge pages.
  const uint32_t sizes[] = {0, 1, 1023, 1024, 1025, 2048, 5000, (4u << 20) + 3};
  std::string long_name(255, 'n');
  for (uint32_t size : sizes) {
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (compressed ? " compressed" : " plain"));
      TempFile out("");
      ImageFile image;
      image.set_name(long_name.data(), long_name.size());
      image.load_address = 0x20000;
      image.entry_address = 0x20004;
      uint8_t* d = image_alloc(size);
      // A period of 251 does not line up with the 1024-byte blocks, so the blocks differ from each
      // other.
      for (uint32_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>(i % 251);
      image.adopt(d, size);
      ASSERT_EQ(write_binary_image(out.path(), &image, compressed), CVX_OK);
      if (!compressed) {
        // Blocks of 1024 are rounded up, with two check bytes each: 1025 bytes make 2 blocks and a
        // file of 255 + 17 + 1025 + 4 = 1301 bytes; size 0 has no block.
        size_t blocks = (size + 1023) / 1024;
        EXPECT_EQ(out.contents().size(), 255 + 17 + size + 2 * blocks);
      }
      ImageFile back;
      uint32_t stored = 0;
      ASSERT_EQ(read_binary_image(out.path(), &back, &stored), CVX_OK);
      EXPECT_EQ(back.name_length, 255);
      EXPECT_EQ(back.size, size);
      // ASSERT stops at the first wrong byte instead of reporting one failure for each of millions
      // of bytes.
      for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(back.data[i], i % 251);
    }
  }
}

TEST(ImageFiles, SRecordFileOfEmptyImageHasNoData) {
  TempFile out("");
  ImageFile image;
  image.set_name("empty", 5);
  image.adopt(image_alloc(0), 0);
  ASSERT_EQ(write_srec_image(out.path(), &image, false), CVX_OK);
  EXPECT_EQ(out.contents(), "S0080000656D707479C8\r\nS70500000000FA\r\n");
  ImageFile back;
  uint32_t stored = 0;
  // An image with no data bytes reads back as CVX_NO_DATA, not as an empty image.
  EXPECT_EQ(read_srec_image(out.path(), &back, &stored), CVX_NO_DATA);
}

// Every truncation and every single-bit flip of an image file either reads
// as an image or fails with a result code: never a crash, never a hang.
TEST(ImageFiles, DamagedFilesFailCleanly) {
  ImageFile image;
  image.set_name("damaged", 7);
  uint8_t* d = image_alloc(1500);
  // Each value repeats five times, which gives the compressor matches to find.
  for (int i = 0; i < 1500; ++i) d[i] = static_cast<uint8_t>(i / 5);
  image.adopt(d, 1500);
  TempFile good("");
  // Written compressed, so the damage below also reaches the compressed block.
  ASSERT_EQ(write_binary_image(good.path(), &image, true), CVX_OK);
  const std::string bytes = good.contents();
  // Every length from 0 to one byte short of the whole file is tried.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    TempFile f(bytes.substr(0, cut));
    ImageFile back;
    uint32_t stored = 0;
    ASSERT_NE(read_binary_image(f.path(), &back, &stored), CVX_OK) << "cut at " << cut;
  }
  for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    std::string bad = bytes;
    // Flips one bit at a time over the whole file: bit / 8 picks the byte and bit % 8 the bit in
    // it.
    bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << (bit % 8)));
    TempFile f(bad);
    ImageFile back;
    uint32_t stored = 0;
    int rc = read_binary_image(f.path(), &back, &stored);
    // Only a flip in the form byte could turn into another valid layout;
    // the check values catch every other one.
    ASSERT_NE(rc, CVX_OK) << "bit " << bit;
  }
}

TEST(ImageFiles, HostileSizesAreRejectedBeforeAllocating) {
  // An S-record image whose data is a compressed block that claims 4 GB
  // from a 40-byte block: written as plain data, it reads as compressed.
  std::string block =
      hexs("514A FFFFFFF0 0000010A 0012D687") + std::string(22, '\0') + hexs("00000000");
  TempFile f("");
  {
    ImageFile hostile;
    uint8_t* d = image_alloc(block.size());
    std::memcpy(d, block.data(), block.size());
    hostile.adopt(d, static_cast<uint32_t>(block.size()));
    ASSERT_EQ(write_srec_image(f.path(), &hostile, false), CVX_OK);
  }
  ImageFile back;
  uint32_t stored = 0;
  // The reader must refuse the claimed size with CVX_DECOMPRESS rather than try to allocate it.
  EXPECT_EQ(read_srec_image(f.path(), &back, &stored), CVX_DECOMPRESS);

  // A binary file that claims 4 GB of data but holds a few bytes.
  std::string bin = hexs("42 30 00 00000000 FFFFFFFF 00000000");
  // The header check is made over the bytes before it and appended high byte first, so the header
  // itself passes and only the missing data can fail the read.
  uint16_t check = block_checksum(reinterpret_cast<const uint8_t*>(bin.data()), bin.size());
  bin.push_back(static_cast<char>(check >> 8));
  bin.push_back(static_cast<char>(check));
  bin += "abcd";
  TempFile g(bin);
  EXPECT_EQ(read_binary_image(g.path(), &back, &stored), CVX_READ_SOURCE);
}

TEST(ImageFiles, PipeGetsNoRoomAndFailsCleanly) {
  // A pipe has no size, so the reader's buffer is empty and the first data
  // record finds no room in it.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const char text[] = "S0030000FC\r\nS1060100616263D2\r\nS9030000FC\r\n";
  // The whole text is written and the write end closed before reading, so the reader sees it
  // followed by end of file; the text must fit in the pipe's buffer, or this write would block.
  ASSERT_EQ(write(fds[1], text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
  close(fds[1]);
  // fdopen takes over the read end, and the fclose below closes it as well.
  FILE* f = fdopen(fds[0], "rb");
  ImageFile image;
  uint32_t stored = 0;
  EXPECT_EQ(read_srec_image_stream(f, "pipe", &image, &stored), CVX_MEM_DESTINATION);
  fclose(f);
}

// From a pipe the binary reader cannot compare the stored size with the
// file: its buffer grows with the blocks that really arrive.
TEST(ImageFiles, BinaryImageThroughPipe) {
  ImageFile image;
  image.set_name("piped", 5);
  uint32_t size = 3000;
  uint8_t* d = image_alloc(size);
  for (uint32_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>(i * 7);
  image.adopt(d, size);
  TempFile file("");
  ASSERT_EQ(write_binary_image(file.path(), &image, false), CVX_OK);
  std::string good = file.contents();
  std::string hostile = good;
  // Claim 4 GB in the header and give the header a matching check value.
  hostile[3 + 5 + 4] = hostile[3 + 5 + 5] = hostile[3 + 5 + 6] = static_cast<char>(0xFF);
  uint16_t check = block_checksum(reinterpret_cast<const uint8_t*>(hostile.data()), 3 + 5 + 12);
  hostile[3 + 5 + 12] = static_cast<char>(check >> 8);
  hostile[3 + 5 + 13] = static_cast<char>(check);
  // The good file must read back whole, and the hostile one must fail with CVX_READ_SOURCE.
  for (const auto& [blob, expect] :
       {std::pair<std::string, int>{good, CVX_OK}, {hostile, CVX_READ_SOURCE}}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Each blob is written in full before reading starts, so it must fit in the pipe's buffer.
    ASSERT_EQ(write(fds[1], blob.data(), blob.size()), static_cast<ssize_t>(blob.size()));
    close(fds[1]);
    FILE* f = fdopen(fds[0], "rb");
    ImageFile back;
    uint32_t stored = 0;
    EXPECT_EQ(read_binary_image_stream(f, "pipe", &back, &stored), expect);
    if (expect == CVX_OK) {
      EXPECT_EQ(back.size, size);
      // The last byte shows that all 3000 arrived: 2999 * 7, cast to a byte.
      EXPECT_EQ(back.data[2999], static_cast<uint8_t>(2999 * 7));
    }
    fclose(f);
  }
}

}  // namespace
