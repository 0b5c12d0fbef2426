// The hardware description table (HDT) as it lies in the image buffer:
// header, directory of 16-byte entries and the device records they point to.
// Every multi-byte field is big-endian; 16-bit fields are signed.
#ifndef TABLINT_HDT_H
#define TABLINT_HDT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "srecload.h"

// The controller loads its HDT here; every address inside it is a controller address.
const uint32_t HDT_LOAD_ADDRESS = 0xC1C000;
const int32_t HDT_ID = 123456789;
const size_t HDT_HEADER_SIZE = 8;
const size_t HDT_ENTRY_SIZE = 16;
const size_t HDT_NAME_SIZE = 7;  // device name: at most 6 characters and a NUL

enum HdtTypeId {
  HDT_END = -1,
  HDT_MOTOR = -100,
  HDT_PSD = -200,
  HDT_SERVO = -300,
  HDT_QUAD = -400,
  HDT_BUMP = -500,
  HDT_IR = -600,
  HDT_VW = -700,
  HDT_BATTERY = -800,
  HDT_COMPASS = -900,
  HDT_IRTV = -1000,
  HDT_STARTIMAGE = -1100,
  HDT_STARTMELODY = -1200,
  HDT_REMOTE = -1300,
  HDT_PPWA = -1400,
  HDT_LATCH = -1500,
  HDT_INFO = -10000,
  HDT_WAIT = -11000,
  HDT_DATA = -30000
};

const char* device_type_name(int type_id);

/* Byte-order helpers: most significant byte first. */
inline uint32_t read_u32(const BYTE* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
inline int32_t read_s32(const BYTE* p) { return (int32_t)read_u32(p); }
inline int16_t read_s16(const BYTE* p) { return (int16_t)(uint16_t)((p[0] << 8) | p[1]); }

// The loaded bytes and where they sit in the controller's memory. Only the
// first `size` bytes were filled by data records; nothing beyond is read.
struct HdtImage {
  const BYTE* data;
  size_t size;
  uint32_t load_address;
};

// The bytes [address, address + length) as a pointer into the image, or
// NULL when any of them lies outside the loaded data.
const BYTE* hdt_bytes_at(const HdtImage& image, uint32_t address, size_t length);

struct HdtEntry {
  int16_t type_id;
  int16_t semantics;
  char device_name[HDT_NAME_SIZE + 1];  // the entry's 7 bytes, always NUL-terminated here
  uint32_t data_area;
};

// The directory: `count` entries before the end entry, from image offset `offset`.
struct HdtDirectory {
  size_t offset;
  int count;
};

// Results of hdt_find_directory.
enum HdtLayoutResult {
  HDT_LAYOUT_OK = 0,
  HDT_LAYOUT_SHORT_HEADER,       // fewer loaded bytes than the header
  HDT_LAYOUT_DIRECTORY_OUTSIDE,  // the directory address leads outside the loaded data
  HDT_LAYOUT_NO_END_ENTRY        // the directory runs off the loaded data before its end entry
};

// Reads the directory address from the header and finds the end entry.
int hdt_find_directory(const HdtImage& image, HdtDirectory* dir);

HdtEntry hdt_entry(const HdtImage& image, const HdtDirectory& dir, int index);

// One line "number. type "name" (type id:semantics)", the form that the
// listing, the verbose check and the summary share.
void print_entry_line(FILE* out, int number, const HdtEntry& entry);

// The listing of option -l.
void list_hdt(const HdtImage& image, const HdtDirectory& dir, const LoadInfo& info, FILE* out);

#endif
