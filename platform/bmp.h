// Reader of Windows bitmap files, enough for pictures that become OpenGL
// textures: 24-bit uncompressed only, rows stored bottom-up or top-down.
// Every size is computed in 64 bits and checked against the file before a
// byte is read, so a damaged or hostile file gives no picture, never a crash.
#ifndef VX_PLATFORM_BMP_H
#define VX_PLATFORM_BMP_H

#include <stddef.h>

// A picture as RGB bytes, three per pixel, no row padding, the bottom row
// first: the order in which OpenGL takes texture rows (t = 0 first).
struct RgbImage {
  int sizeX;            // width in pixels
  int sizeY;            // height in pixels
  unsigned char* data;  // sizeX * sizeY * 3 bytes
};

enum BmpResult {
  BMP_OK = 0,
  BMP_OPEN_FAILED = 1,  // the file cannot be opened or read
  BMP_TRUNCATED = 2,    // shorter than its headers or its pixel rows
  BMP_NOT_BMP = 3,      // no "BM" signature, or an unknown info header
  BMP_UNSUPPORTED = 4,  // not 24 bits per pixel, compressed, or several planes
  BMP_BAD_SIZE = 5,     // width or height 0, negative width, or above the limit
  BMP_NO_MEMORY = 6
};

// Decodes a BMP held in memory. Sides longer than max_side are refused
// (pass the largest texture size). On BMP_OK *out holds a picture allocated
// with malloc; free it with bmp_free.
int bmp_decode(const unsigned char* file, size_t length, long max_side, RgbImage** out);

// Reads and decodes a BMP file; same results as bmp_decode.
int bmp_load(const char* path, long max_side, RgbImage** out);

// Frees a picture of bmp_decode or bmp_load; null is allowed.
void bmp_free(RgbImage* picture);

#endif
