#include "coding.h"

int encode(int data, BYTE* buf) {
  BYTE b = (BYTE)data;
  buf[0] = b;
  buf[1] = b ^ 0xF0;  // high nibble inverted
  buf[2] = b ^ 0x0F;  // low nibble inverted
  return CODED_GROUP;
}

BYTE decode(BYTE* buf) {
  BYTE a = buf[0];
  BYTE b = buf[1] ^ 0xF0;
  BYTE c = buf[2] ^ 0x0F;
  buf[0] = buf[1] = buf[2] = 0;
  // Bitwise majority: damage confined to one copy of each bit is undone.
  return (BYTE)((a & b) | (a & c) | (b & c));
}

BYTE calculate_checksum(int type, int to, int from, int next, int len, BYTE* buffer) {
  unsigned sum = (BYTE)type + (BYTE)to + (BYTE)from + (BYTE)next + (BYTE)len;
  int n = (BYTE)len;
  for (int i = 0; i < n; i++) sum += buffer[i];
  return (BYTE)sum;
}
