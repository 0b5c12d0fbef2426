// S-record loader: line reader, in-place hex decoding, checksum test and the
// record loop that fills the image buffer.
#include "srecload.h"

#include <cstring>

void load_info_clear(LoadInfo* info) { memset(info, 0, sizeof *info); }

/* ---------------------------------------------------------------- lines -- */

int read_line(char* line, FILE* stream) {
  size_t n = 0;
  bool any = false;
  bool ended_by_newline = false;
  bool truncated = false;
  int c;
  while ((c = getc(stream)) != EOF) {
    any = true;
    if (c == '\n') {
      ended_by_newline = true;
      break;
    }
    if (n < SREC_LINE_SIZE - 1)
      line[n++] = (char)c;
    else
      truncated = true;  // keep reading: the rest of a long line is dropped
  }
  line[n] = '\0';
  if (!any) return 0;
  // Files written with CR LF line ends load like LF files.
  if (ended_by_newline && !truncated && n > 0 && line[n - 1] == '\r') line[n - 1] = '\0';
  return 1;
}

/* ------------------------------------------------------------- decoding -- */

// Value of one hex digit. Upper- and lower-case digits give their hex value;
// any other character is not rejected but gets c - 55 at or above 'A' (as a
// signed character) and c - 48 below, so that a broken file fails its
// checksum instead of stopping the decoder.
static BYTE hex_digit_value(char c) {
  if (c >= 'a' && c <= 'f') return (BYTE)(c - 'a' + 10);
  signed char s = (signed char)c;
  return (BYTE)(s >= 'A' ? s - 55 : s - 48);
}

BYTE hex_pair_value(char high, char low) {
  return (BYTE)((hex_digit_value(high) << 4) | hex_digit_value(low));
}

int decode_hex_line(char* line) {
  // A bare "S" has no type character: nothing follows it to decode.
  if (line[0] == '\0' || line[1] == '\0') return 1;
  size_t in = 2;
  size_t out = 2;
  while (line[in] != '\0') {
    if (line[in + 1] == '\0') return 0;
    line[out++] = (char)hex_pair_value(line[in], line[in + 1]);
    in += 2;
  }
  return 1;
}

int srec_checksum_ok(const char* line, size_t record_bytes) {
  if (record_bytes == 0) return 0;
  const BYTE* rec = (const BYTE*)line + 2;
  size_t n = rec[0];
  // A line that holds fewer bytes than its count claims cannot pass.
  if (record_bytes < n + 1) return 0;
  unsigned sum = 0;
  for (size_t k = 0; k <= n; ++k) sum += rec[k];
  return (sum & 0xFF) == 0xFF;
}

/* --------------------------------------------------------------- records -- */

// Width in bytes of the address field of a record type, 0 for the types that
// are skipped.
static size_t address_length(char type) {
  switch (type) {
    case '0':
    case '1':
    case '9': return 2;
    case '2':
    case '8': return 3;
    case '3':
    case '7': return 4;
    default: return 0;
  }
}

static uint32_t record_address(const BYTE* rec, size_t alen) {
  uint32_t a = 0;
  for (size_t k = 1; k <= alen; ++k) a = (a << 8) | rec[k];
  return a;
}

static int store_data(const BYTE* rec, size_t alen, BYTE* image, size_t image_size,
                      LoadInfo* info) {
  uint32_t address = record_address(rec, alen);
  size_t len = rec[0] - alen - 1;
  if (!info->have_data) {
    info->have_data = true;
    info->load_address = address;
  }
  // 64 bits: an address below the first record's must come out negative.
  int64_t offset = (int64_t)address - (int64_t)info->load_address;
  if (offset < 0 || (uint64_t)offset + len > image_size) return SREC_OUTSIDE;
  memcpy(image + offset, rec + 1 + alen, len);
  if ((size_t)offset + len > info->loaded_size) info->loaded_size = (size_t)offset + len;
  return 0;
}

// An S0 record carries at most 255 - 2 - 1 name bytes; the name and its NUL must fit.
static_assert(sizeof(((LoadInfo*)0)->name) >= 255 - 2 - 1 + 1,
              "S0 name does not fit LoadInfo::name");

static int load_record(const char* line, BYTE* image, size_t image_size, LoadInfo* info) {
  const BYTE* rec = (const BYTE*)line + 2;
  char type = line[1];
  size_t alen = address_length(type);
  if (alen == 0) return 0;  // S4, S5, S6 and letters: skipped once the checksum holds
  if (rec[0] < alen + 1) return SREC_SHORT_COUNT;
  switch (type) {
    case '0': {
      size_t len = rec[0] - alen - 1;
      memcpy(info->name, rec + 1 + alen, len);  // at most 252 bytes
      info->name[len] = '\0';
      return 0;
    }
    case '1':
    case '2':
    case '3': return store_data(rec, alen, image, image_size, info);
    default: return SREC_END_RECORD;
  }
}

int load_srec_file(FILE* stream, BYTE* image, size_t image_size, LoadInfo* info) {
  char line[SREC_LINE_SIZE];
  while (!feof(stream)) {
    if (!read_line(line, stream)) return SREC_NO_LINE;
    if (line[0] != 'S') return SREC_NOT_S;
    size_t chars = strlen(line);
    size_t record_bytes = chars > 2 ? (chars - 2) / 2 : 0;
    if (!decode_hex_line(line)) return SREC_ODD_LENGTH;
    if (!srec_checksum_ok(line, record_bytes)) return SREC_BAD_CHECKSUM;
    int r = load_record(line, image, image_size, info);
    if (r != 0) return r;
  }
  return SREC_EOF_IN_LINE;
}
