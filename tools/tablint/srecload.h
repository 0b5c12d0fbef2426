// Loading an S-record file into the image buffer, the way the controller
// would hold the bytes in its memory.
#ifndef TABLINT_SRECLOAD_H
#define TABLINT_SRECLOAD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef unsigned char BYTE;

// The line buffer holds at most this many characters of one line and a NUL;
// the rest of a longer line is dropped.
enum { SREC_LINE_SIZE = 1024 };

// Results of load_srec_file. Every result of 0 or less is a failure that main
// reports with the code; -5 and -6 keep a broken file from writing outside
// the image buffer.
enum SrecResult {
  SREC_END_RECORD = 1,     // an S7, S8 or S9 record ended the file
  SREC_EOF_IN_LINE = 0,    // the last line had no newline and no end record came
  SREC_NO_LINE = -1,       // no further line: end of file after a newline, or a read error
  SREC_NOT_S = -2,         // a line does not begin with 'S' (an empty line included)
  SREC_ODD_LENGTH = -3,    // an odd number of characters after the type character
  SREC_BAD_CHECKSUM = -4,  // checksum wrong, or fewer bytes than count + 1
  SREC_SHORT_COUNT = -5,   // count leaves no room for address and checksum
  SREC_OUTSIDE = -6        // data would land outside the image buffer
};

struct LoadInfo {
  char name[256];         // data bytes of the last S0 record and a NUL
  uint32_t load_address;  // address of the first data record, 0 until one is read
  bool have_data;         // a data record was read: load_address is meaningful
  size_t loaded_size;     // bytes from the buffer start up to the end of the highest record
};

void load_info_clear(LoadInfo* info);

// Reads one line of at most SREC_LINE_SIZE - 1 characters into line; a CR
// before the newline is dropped with it. Returns 1 when a line was read, 0
// when not a single character could be.
int read_line(char* line, FILE* stream);

// Decodes the hex pairs after the type character in place: record byte k
// lands at position 2 + k. Returns 1 when the characters come in whole pairs.
int decode_hex_line(char* line);

BYTE hex_pair_value(char high, char low);

// 1 when the count byte, the count bytes after it and the checksum add up to
// 0xFF in their low 8 bits; 0 also when the line holds fewer bytes than that.
// record_bytes is the number of bytes that decode_hex_line produced.
int srec_checksum_ok(const char* line, size_t record_bytes);

// Loads the whole file into image (image_size bytes, zero-filled by the
// caller). Returns a SrecResult.
int load_srec_file(FILE* stream, BYTE* image, size_t image_size, LoadInfo* info);

#endif
