// Test pictures for the field view: a BMP writer and a picture whose
// quadrants, centre and corners have colours of their own.
#ifndef VX_TEST_FIELD_PICTURE_H
#define VX_TEST_FIELD_PICTURE_H

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "xwin.h"

namespace fieldpicture {

using xwin::Rgb;

const Rgb kTopLeft = {255, 0, 0}, kTopRight = {0, 255, 0}, kBottomLeft = {0, 0, 255},
          kBottomRight = {255, 255, 0}, kCentre = {255, 0, 255}, kCorner = {0, 255, 255};

// Writes a 24-bit bottom-up BMP of w x h; colour(x, y) with y from the top.
template <typename F>
bool writeBmp(const std::string& path, int w, int h, F colour) {
  int stride = (w * 3 + 3) & ~3;
  std::vector<unsigned char> b(54 + stride * h, 0);
  auto put32 = [&](int at, unsigned v) {
    for (int i = 0; i < 4; i++) b[at + i] = (v >> (8 * i)) & 0xff;
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, b.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  for (int row = 0; row < h; row++) {
    for (int x = 0; x < w; x++) {
      Rgb c = colour(x, h - 1 - row);
      unsigned char* p = &b[54 + row * stride + 3 * x];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

// Quadrants in four colours, a centre patch, and corner texels in the colour
// that walls and vehicles take on (they sample the texture's corner). The
// width 101 makes rows of 303 bytes, not a multiple of 4.
inline bool writeQuadrants(const std::string& path) {
  const int w = 101, h = 51;
  return writeBmp(path, w, h, [&](int x, int y) {
    if ((x == 0 || x == w - 1) && (y == 0 || y == h - 1)) return kCorner;
    if (abs(x - w / 2) <= 5 && abs(y - h / 2) <= 2) return kCentre;
    bool left = x < w / 2, top = y < h / 2;
    return top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
  });
}

}  // namespace fieldpicture

#endif
