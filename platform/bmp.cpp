// Windows bitmap reader: 24-bit uncompressed pictures for textures.
#include "bmp.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- little-endian field readers (BMP stores every number low byte first)

static uint32_t read16le(const unsigned char* p) { return p[0] | (p[1] << 8); }
static uint32_t read32le(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}
static int32_t read32le_signed(const unsigned char* p) { return (int32_t)read32le(p); }

// ---- layout

static const size_t kFileHeaderSize = 14;  // "BM", file size, reserved, pixel offset
static const size_t kCoreHeaderSize = 12;  // the old OS/2 header with 16-bit sides
static const size_t kInfoHeaderSize = 40;  // and its larger successors (52, 56, 108, 124)
static const uint32_t kCompressionNone = 0;

struct BmpGeometry {
  int64_t width;
  int64_t height;  // always positive here
  bool topDown;
  uint64_t pixelOffset;
};

static int readGeometry(const unsigned char* file, size_t length, BmpGeometry* g) {
  if (length < kFileHeaderSize + 4) return BMP_TRUNCATED;
  if (file[0] != 'B' || file[1] != 'M') return BMP_NOT_BMP;
  g->pixelOffset = read32le(file + 10);
  uint32_t headerSize = read32le(file + kFileHeaderSize);
  if (headerSize == kCoreHeaderSize) {
    if (length < kFileHeaderSize + kCoreHeaderSize) return BMP_TRUNCATED;
    const unsigned char* h = file + kFileHeaderSize;
    g->width = read16le(h + 4);
    g->height = read16le(h + 6);
    g->topDown = false;
    if (read16le(h + 8) != 1 || read16le(h + 10) != 24) return BMP_UNSUPPORTED;
  } else if (headerSize >= kInfoHeaderSize && headerSize <= 4096) {
    if (length < kFileHeaderSize + kInfoHeaderSize) return BMP_TRUNCATED;
    const unsigned char* h = file + kFileHeaderSize;
    g->width = read32le_signed(h + 4);
    int64_t height = read32le_signed(h + 8);  // negative: rows stored top row first
    g->topDown = height < 0;
    g->height = height < 0 ? -height : height;
    if (read16le(h + 12) != 1 || read16le(h + 14) != 24) return BMP_UNSUPPORTED;
    if (read32le(h + 16) != kCompressionNone) return BMP_UNSUPPORTED;
  } else {
    return BMP_NOT_BMP;
  }
  if (g->pixelOffset < kFileHeaderSize + headerSize) return BMP_NOT_BMP;
  return BMP_OK;
}

int bmp_decode(const unsigned char* file, size_t length, long max_side, RgbImage** out) {
  *out = 0;
  BmpGeometry g;
  int r = readGeometry(file, length, &g);
  if (r != BMP_OK) return r;
  if (g.width <= 0 || g.height <= 0 || g.width > max_side || g.height > max_side)
    return BMP_BAD_SIZE;

  // Each stored row is padded to a multiple of 4 bytes; the last row's padding
  // is often left out by writers, so only its pixels must be in the file.
  uint64_t rowBytes = (uint64_t)g.width * 3;
  uint64_t stride = (rowBytes + 3) & ~(uint64_t)3;
  uint64_t needed = g.pixelOffset + stride * (uint64_t)(g.height - 1) + rowBytes;
  if (needed > length) return BMP_TRUNCATED;

  RgbImage* picture = (RgbImage*)malloc(sizeof(RgbImage));
  unsigned char* pixels = (unsigned char*)malloc(rowBytes * (uint64_t)g.height);
  if (!picture || !pixels) {
    free(picture);
    free(pixels);
    return BMP_NO_MEMORY;
  }
  for (int64_t row = 0; row < g.height; row++) {
    // Output row 0 is the bottom row of the picture.
    int64_t stored = g.topDown ? g.height - 1 - row : row;
    const unsigned char* src = file + g.pixelOffset + stride * (uint64_t)stored;
    unsigned char* dst = pixels + rowBytes * (uint64_t)row;
    for (int64_t x = 0; x < g.width; x++) {  // stored blue, green, red
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  picture->sizeX = (int)g.width;
  picture->sizeY = (int)g.height;
  picture->data = pixels;
  *out = picture;
  return BMP_OK;
}

int bmp_load(const char* path, long max_side, RgbImage** out) {
  *out = 0;
  if (!path) return BMP_OPEN_FAILED;
  FILE* f = fopen(path, "rb");
  if (!f) return BMP_OPEN_FAILED;
  unsigned char* file = 0;
  size_t length = 0;
  int result = BMP_OPEN_FAILED;
  if (fseek(f, 0, SEEK_END) == 0) {
    long size = ftell(f);
    // No picture within the size limit needs more than this: refuse larger files unread.
    uint64_t limit = 4096 + ((uint64_t)(max_side > 0 ? max_side : 0) * 3 + 3) * (uint64_t)max_side;
    if (size >= 0 && (uint64_t)size > limit)
      result = BMP_BAD_SIZE;
    else if (size >= 0 && fseek(f, 0, SEEK_SET) == 0) {
      length = (size_t)size;
      file = (unsigned char*)malloc(length ? length : 1);
      if (!file)
        result = BMP_NO_MEMORY;
      else if (fread(file, 1, length, f) == length)
        result = bmp_decode(file, length, max_side, out);
    }
  }
  free(file);
  fclose(f);
  return result;
}

void bmp_free(RgbImage* picture) {
  if (!picture) return;
  free(picture->data);
  free(picture);
}
