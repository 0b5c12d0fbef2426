// Byte order of the robot link: every multi-byte field is big-endian, read
// and written byte by byte so that the PC's own order never matters.
#ifndef VIGILON_BYTE_ORDER_H
#define VIGILON_BYTE_ORDER_H

#include <stdint.h>
#include <string.h>

inline unsigned short read_be16(const unsigned char* p) {
  return (unsigned short)((p[0] << 8) | p[1]);
}

inline uint32_t read_be32(const unsigned char* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// An IEEE-754 single carried as its 32 bits.
inline float read_be_float(const unsigned char* p) {
  uint32_t bits = read_be32(p);
  float f;
  static_assert(sizeof(f) == sizeof(bits), "IEEE-754 single precision");
  memcpy(&f, &bits, sizeof(f));
  return f;
}

inline void write_be16(unsigned char* p, unsigned short v) {
  p[0] = (unsigned char)(v >> 8);
  p[1] = (unsigned char)v;
}

inline void write_be32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

inline void write_be_float(unsigned char* p, float v) {
  uint32_t bits;
  memcpy(&bits, &v, sizeof(bits));
  write_be32(p, bits);
}

#endif
