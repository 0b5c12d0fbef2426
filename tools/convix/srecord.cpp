#include "srecord.h"

#include "fatal.h"

#include <cstring>

namespace {

// A line buffer of 100 bytes: 99 characters and the terminator. A longer line
// is cut there and its remainder read as the next line.
constexpr int kLineChars = 99;

// Reads one line, line end included, into buf (kLineChars characters at most,
// then a terminator). A CR right before an LF is dropped first, as a text-mode
// read does, so that a record of 98 characters plus CR LF still fits.
// Returns the number of characters, 0 at the end of the file, -1 on an error.
int read_line(FILE* file, char* buf) {
  int n = 0;
  while (n < kLineChars) {
    int c = getc_unlocked(file);
    if (c == EOF) break;
    if (c == '\r') {
      int next = getc_unlocked(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        ungetc(next, file);
      }
    }
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  if (n == 0 && ferror(file)) return -1;
  return n;
}

}  // namespace

unsigned srec_address_width(char type) {
  switch (type) {
    case '2':
    case '8': return 3;
    case '3':
    case '7': return 4;
    default: return 2;
  }
}

int hex_digit_value(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

int hex_byte_value(const char* two) {
  // The first digit is tested before the second is looked at, so a pair that
  // starts on the line's terminator never reads past it.
  int high = hex_digit_value(two[0]);
  if (high < 0) return -1;
  int low = hex_digit_value(two[1]);
  if (low < 0) return -1;
  return high << 4 | low;
}

void put_hex_byte(uint8_t byte, char* two) {
  static const char kDigits[] = "0123456789ABCDEF";
  two[0] = kDigits[byte >> 4];
  two[1] = kDigits[byte & 0x0F];
}

int parse_srecord(SRecord* record, const char* line) {
  if (line[0] != 'S' || line[1] < '0' || line[1] > '9') return CVX_SREC_FORMAT;
  record->type = line[1];
  const char* p = line + 2;

  int count = hex_byte_value(p);
  if (count < 0) return CVX_HEX_DIGIT;
  p += 2;
  unsigned sum = static_cast<unsigned>(count);

  unsigned width = srec_address_width(record->type);
  uint32_t address = 0;
  for (unsigned i = 0; i < width; ++i) {
    int b = hex_byte_value(p);
    if (b < 0) return CVX_HEX_DIGIT;
    p += 2;
    address = address << 8 | static_cast<uint32_t>(b);
    sum += static_cast<unsigned>(b);
  }
  record->address = address;

  // A count below the address width + 1 wraps to 253 or more, which no line
  // can hold: the read below meets the terminator first.
  uint8_t length = static_cast<uint8_t>(count - static_cast<int>(width) - 1);
  for (unsigned i = 0; i < length; ++i) {
    int b = hex_byte_value(p);
    if (b < 0 || i >= SREC_DATA_MAX) return CVX_HEX_DIGIT;
    p += 2;
    record->data[i] = static_cast<uint8_t>(b);
    sum += static_cast<unsigned>(b);
  }
  record->length = length;

  int check = hex_byte_value(p);
  if (check < 0) return CVX_HEX_DIGIT;
  if (((sum & 0xFF) + static_cast<unsigned>(check)) != 0xFF) return CVX_SREC_CHECKSUM;
  return CVX_OK;
}

int read_srecord(SRecord* record, FILE* file) {
  char line[kLineChars + 1];
  int n = read_line(file, line);
  if (n < 0) return CVX_READ_SOURCE;
  if (n == 0) return ferror(file) ? CVX_READ_SOURCE : CVX_UNEXPECTED_EOF;
  return parse_srecord(record, line);
}

int write_srecord(char type, unsigned length, uint32_t address, const uint8_t* data, FILE* file) {
  // "S" type count, 4 address bytes, up to 255 data bytes, checksum, CR LF.
  char line[2 + 2 + 8 + 2 * 255 + 2 + 2];
  unsigned width = srec_address_width(type);
  unsigned count = width + length + 1;
  line[0] = 'S';
  line[1] = type;
  char* p = line + 2;
  put_hex_byte(static_cast<uint8_t>(count), p);
  p += 2;
  unsigned sum = count;
  for (unsigned i = width; i-- > 0;) {
    uint8_t b = static_cast<uint8_t>(address >> (8 * i));
    put_hex_byte(b, p);
    p += 2;
    sum += b;
  }
  for (unsigned i = 0; i < length; ++i) {
    put_hex_byte(data[i], p);
    p += 2;
    sum += data[i];
  }
  put_hex_byte(static_cast<uint8_t>(0xFF - (sum & 0xFF)), p);
  p += 2;
  *p++ = '\r';
  *p++ = '\n';
  size_t size = static_cast<size_t>(p - line);
  return fwrite(line, 1, size, file) == size ? CVX_OK : CVX_WRITE_DESTINATION;
}
