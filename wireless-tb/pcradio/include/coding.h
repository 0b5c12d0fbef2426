// Three-fold line code and frame checksum of the radio link.
#ifndef PCRADIO_CODING_H
#define PCRADIO_CODING_H

#include "vantix_types.h"

// Bytes on the wire for one value.
enum { CODED_GROUP = 3 };

// Writes b, b ^ 0xF0, b ^ 0x0F (b = low byte of data) to buf; returns 3.
int encode(int data, BYTE* buf);
// Two-of-three vote over a coded group; the three bytes are zeroed.
BYTE decode(BYTE* buf);
// Sum of the five header values and len payload bytes, modulo 256.
BYTE calculate_checksum(int type, int to, int from, int next, int len, BYTE* buffer);

#endif
