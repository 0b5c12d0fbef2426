// The BMP reader: good pictures in both row orders and with every row padding,
// and a table of damaged or unsupported files that must give no picture.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bmp.h"

namespace {

// Byte buffer that makeBmp fills and that each damage lambda edits in place.
typedef std::vector<unsigned char> Bytes;

// Stores the low 16 bits of v little-endian at offset at. The vector must already hold at + 2
// bytes, because nothing is resized here.
void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xff;
  b[at + 1] = (v >> 8) & 0xff;
}
// Little-endian 32-bit store: v = 54 gives 36 00 00 00. Negative values arrive through a uint32_t
// cast, so (uint32_t)-4 becomes fc ff ff ff.
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (v >> (8 * i)) & 0xff;
}

// Pixel (x, y), y counted from the top as one looks at the picture.
unsigned char red(int x, int y) { return (unsigned char)(10 * x + 1); }
// Red depends only on the column and green only on the row, so a flipped row order shows in green.
// At (0, 0) the three channels are 1, 2 and 3, so swapped channels show too.
unsigned char green(int x, int y) { return (unsigned char)(20 * y + 2); }
unsigned char blue(int x, int y) { return (unsigned char)(x + y + 3); }

// A 24-bit BMP of w x h with a 40-byte info header. Negative h stores the top
// row first. padLast false leaves out the padding of the last stored row.
Bytes makeBmp(int w, int h, bool padLast = true) {
  int rows = h < 0 ? -h : h;
  // Rows are padded up to a multiple of 4 bytes. w = 1 gives 3 -> 4, w = 3 gives 9 -> 12, and w =
  // 4 stays at 12.
  size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
  // The 54 bytes are the 14-byte file header plus the 40-byte info header. Without padLast, the
  // stride - 3w padding bytes of the last row are cut: w = 1, h = 3 gives 54 + 12 - 1 = 65.
  size_t size = 54 + stride * rows - (padLast ? 0 : stride - (size_t)w * 3);
  Bytes b(size, 0);
  b[0] = 'B';
  b[1] = 'M';
  // File size at offset 2, pixel data offset at 10 and info header size at 14. Width, height,
  // planes and bits per pixel follow at 18, 22, 26 and 28.
  put32(b, 2, (uint32_t)size);
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, (uint32_t)w);
  put32(b, 22, (uint32_t)h);
  put16(b, 26, 1);
  put16(b, 28, 24);
  // stored counts rows in file order. For a positive h the first stored row is the bottom picture
  // row: with h = 3, stored 0 is y = 2.
  for (int stored = 0; stored < rows; stored++) {
    int y = h < 0 ? stored : rows - 1 - stored;  // picture row (from the top)
    for (int x = 0; x < w; x++) {
      size_t at = 54 + stride * stored + 3 * x;
      // Each pixel is stored blue, green, red.
      b[at] = blue(x, y);
      b[at + 1] = green(x, y);
      b[at + 2] = red(x, y);
    }
  }
  return b;
}

// The decoded picture holds the bottom row first.
void expectPicture(const RgbImage* p, int w, int h) {
  // An ASSERT in this helper returns only from the helper. The calling test still goes on.
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->sizeX, w);
  ASSERT_EQ(p->sizeY, h);
  for (int row = 0; row < h; row++) {
    // Decoded row 0 is the bottom picture row, whatever the file order. With h = 3, row 0 is
    // checked against y = 2.
    int y = h - 1 - row;
    for (int x = 0; x < w; x++) {
      // The decoded data is packed RGB with no row padding, so pixel (x, row) sits at 3 * (row * w
      // + x).
      const unsigned char* px = p->data + 3 * ((size_t)row * w + x);
      ASSERT_EQ(px[0], red(x, y)) << x << "," << y;
      ASSERT_EQ(px[1], green(x, y)) << x << "," << y;
      ASSERT_EQ(px[2], blue(x, y)) << x << "," << y;
    }
  }
}

// The default limit of 4096 is the one the "width above the limit" case (4097) goes past.
int decode(const Bytes& b, RgbImage** out, long maxSide = 4096) {
  return bmp_decode(b.data(), b.size(), maxSide, out);
}

TEST(Bmp, BothRowOrdersAndEveryRowPadding) {
  for (int w = 1; w <= 5; w++) {
    for (int h : {1, 3, -1, -3}) {
      SCOPED_TRACE("w " + std::to_string(w) + " h " + std::to_string(h));
      RgbImage* p = nullptr;
      // Widths 1 to 5 leave 1, 2, 3, 0 and 1 padding bytes per row (3w rounded up to 4), so every
      // padding amount is covered.
      ASSERT_EQ(decode(makeBmp(w, h), &p), BMP_OK);
      expectPicture(p, w, h < 0 ? -h : h);
      bmp_free(p);
      // With the padding after the last pixel cut away, decoding must still succeed.
      ASSERT_EQ(decode(makeBmp(w, h, false), &p), BMP_OK) << "last row without padding";
      expectPicture(p, w, h < 0 ? -h : h);
      bmp_free(p);
    }
  }
}

TEST(Bmp, OldCoreHeader) {
  // 12-byte header: 16-bit sides, planes, bits; pixels right after it.
  Bytes b(14 + 12 + 8, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The 34 bytes are a 14-byte file header, a 12-byte core header and one row of two pixels, 6
  // bytes padded to 8. The pixel offset 26 points right after the core header.
  put32(b, 10, 26);
  put32(b, 14, 12);
  // Width 2, height 1, 1 plane and 24 bits per pixel, at 16-bit offsets 18, 20, 22 and 24.
  put16(b, 18, 2);
  put16(b, 20, 1);
  put16(b, 22, 1);
  put16(b, 24, 24);
  const unsigned char px[6] = {1, 2, 3, 4, 5, 6};  // blue, green, red twice
  std::copy(px, px + 6, b.begin() + 26);
  RgbImage* p = nullptr;
  ASSERT_EQ(decode(b, &p), BMP_OK);
  ASSERT_EQ(p->sizeX, 2);
  // The first stored pixel 1, 2, 3 (blue, green, red) comes out as red 3 first and blue 1 last.
  // The second pixel's red, 6, lands at data[3].
  EXPECT_EQ(p->data[0], 3);
  EXPECT_EQ(p->data[2], 1);
  EXPECT_EQ(p->data[3], 6);
  bmp_free(p);
}

// One damage case: a name for the trace, an edit to a good 3 x 4 BMP, and the code the decoder
// must return.
struct Damage {
  const char* what;
  void (*apply)(Bytes&);
  int result;
};

// Offsets edited below: pixel offset 10, header size 14, width 18, height 22, planes 26, bits 28,
// compression 30. The good file is 54 + 4 * 12 = 102 bytes.
const Damage kDamages[] = {
    {"empty", [](Bytes& b) { b.clear(); }, BMP_TRUNCATED},
    {"file header only", [](Bytes& b) { b.resize(14); }, BMP_TRUNCATED},
    {"info header cut", [](Bytes& b) { b.resize(30); }, BMP_TRUNCATED},
    {"no BM signature", [](Bytes& b) { b[0] = 'P'; }, BMP_NOT_BMP},
    {"unknown header size", [](Bytes& b) { put32(b, 14, 20); }, BMP_NOT_BMP},
    {"huge header size", [](Bytes& b) { put32(b, 14, 0xfffffff0u); }, BMP_NOT_BMP},
    {"pixels inside the headers", [](Bytes& b) { put32(b, 10, 20); }, BMP_NOT_BMP},
    {"8 bits per pixel", [](Bytes& b) { put16(b, 28, 8); }, BMP_UNSUPPORTED},
    {"32 bits per pixel", [](Bytes& b) { put16(b, 28, 32); }, BMP_UNSUPPORTED},
    {"two planes", [](Bytes& b) { put16(b, 26, 2); }, BMP_UNSUPPORTED},
    {"run-length compressed", [](Bytes& b) { put32(b, 30, 1); }, BMP_UNSUPPORTED},
    {"bit fields", [](Bytes& b) { put32(b, 30, 3); }, BMP_UNSUPPORTED},
    {"width 0", [](Bytes& b) { put32(b, 18, 0); }, BMP_BAD_SIZE},
    {"height 0", [](Bytes& b) { put32(b, 22, 0); }, BMP_BAD_SIZE},
    {"negative width", [](Bytes& b) { put32(b, 18, (uint32_t)-4); }, BMP_BAD_SIZE},
    {"height INT_MIN", [](Bytes& b) { put32(b, 22, 0x80000000u); }, BMP_BAD_SIZE},
    {"width above the limit", [](Bytes& b) { put32(b, 18, 4097); }, BMP_BAD_SIZE},
    {"width whose rows overflow 32 bits", [](Bytes& b) { put32(b, 18, 0x7fffffffu); },
     BMP_BAD_SIZE},
    {"one pixel short",
     [](Bytes& b) {
       // Each row holds 9 pixel bytes and 3 padding bytes. Dropping 4 bytes therefore removes one
       // byte of the last pixel, not just padding.
       b.pop_back();
       b.pop_back();
       b.pop_back();
       b.pop_back();
     },
     BMP_TRUNCATED},
    {"taller than the data", [](Bytes& b) { put32(b, 22, 5); }, BMP_TRUNCATED},
    {"pixel offset past the end", [](Bytes& b) { put32(b, 10, 0xfffffff0u); }, BMP_TRUNCATED},
};

TEST(Bmp, DamagedFilesGiveNoPicture) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    // A height of 5 ("taller than the data") needs 5 * 12 = 60 pixel bytes, but only 48 follow the
    // 54 header bytes.
    Bytes b = makeBmp(3, 4);  // stride 12, no padding of the last row needed below
    d.apply(b);
    // p starts as a dummy non-null value that is never dereferenced. The check below then proves
    // that a failing decode writes null.
    RgbImage* p = reinterpret_cast<RgbImage*>(1);
    EXPECT_EQ(decode(b, &p), d.result);
    EXPECT_EQ(p, nullptr);
  }
}

TEST(Bmp, LimitIsTheLargestSide) {
  RgbImage* p = nullptr;
  // With a limit of 8, a side of exactly 8 is accepted. A side of 9 fails both as width and as
  // height, and the height check applies to the row count even when the height is negative.
  EXPECT_EQ(decode(makeBmp(8, 2), &p, 8), BMP_OK);
  bmp_free(p);
  EXPECT_EQ(decode(makeBmp(9, 2), &p, 8), BMP_BAD_SIZE);
  EXPECT_EQ(decode(makeBmp(2, -9), &p, 8), BMP_BAD_SIZE);
}

TEST(Bmp, Files) {
  // Non-null dummy again, so the test can see that a failed load sets p to null.
  RgbImage* p = reinterpret_cast<RgbImage*>(1);
  EXPECT_EQ(bmp_load("/nonexistent/soccer.bmp", 4096, &p), BMP_OPEN_FAILED);
  EXPECT_EQ(p, nullptr);
  // A null path fails the same way as a missing file.
  EXPECT_EQ(bmp_load(nullptr, 4096, &p), BMP_OPEN_FAILED);
  // Only success is ruled out here. Which error a directory gives is left open.
  EXPECT_NE(bmp_load("/", 4096, &p), BMP_OK) << "a directory";

  // mkstemp fills in the XXXXXX in place, so path names the created file afterwards.
  char path[] = "/tmp/vx_bmp_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  Bytes b = makeBmp(3, -2);
  // fdopen takes over fd, so the fclose below closes the descriptor as well.
  FILE* f = fdopen(fd, "wb");
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
  ASSERT_EQ(bmp_load(path, 4096, &p), BMP_OK);
  expectPicture(p, 3, 2);
  bmp_free(p);
  // The file's width of 3 is above a limit of 2.
  EXPECT_EQ(bmp_load(path, 2, &p), BMP_BAD_SIZE) << "wider than the limit";
  remove(path);
  // Freeing null must be harmless; the fuzz target relies on this too.
  bmp_free(nullptr);
}

}  // namespace
