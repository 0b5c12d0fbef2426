// Motorola S-record lines: one record of type digit, byte count, address,
// data and checksum per line, all as hexadecimal text.
#ifndef CONVIX_SRECORD_H
#define CONVIX_SRECORD_H

#include <cstdint>
#include <cstdio>

// Room for the data of one record. A line that the reader accepts holds at
// most 44 data bytes, because a line holds at most 99 characters.
enum { SREC_DATA_MAX = 64 };

struct SRecord {
  char type;         // the type digit as read, '0' to '9'
  uint8_t length;    // number of data bytes
  uint32_t address;  // whatever the width of the address field
  uint8_t data[SREC_DATA_MAX];
};

// Number of address bytes that a record of this type digit carries.
unsigned srec_address_width(char type);

// 0 to 15 for a hex digit of either case, -1 for any other character.
int hex_digit_value(char c);

// The byte of two hex digits (first one high), or -1 when either is no hex
// digit.
int hex_byte_value(const char* two);

// The byte as two upper-case hex digits, high nibble first, no terminator.
void put_hex_byte(uint8_t byte, char* two);

// Reads one line of the file and parses it into the record. Returns 0, or
// CVX_UNEXPECTED_EOF / CVX_READ_SOURCE / CVX_SREC_FORMAT / CVX_HEX_DIGIT /
// CVX_SREC_CHECKSUM.
int read_srecord(SRecord* record, FILE* file);

// Parses one line of text (without the reading); the same results but the
// two read failures.
int parse_srecord(SRecord* record, const char* line);

// Writes one record line ending in CR LF. Returns 0 or
// CVX_WRITE_DESTINATION.
int write_srecord(char type, unsigned length, uint32_t address, const uint8_t* data, FILE* file);

#endif
