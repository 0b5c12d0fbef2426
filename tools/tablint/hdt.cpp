// HDT layout: type names, bounded access to the loaded bytes, the directory
// and its listing.
#include "hdt.h"

#include <climits>
#include <cstring>

const char* device_type_name(int type_id) {
  switch (type_id) {
    case HDT_MOTOR: return "MOTOR";
    case HDT_PSD: return "PSD";
    case HDT_SERVO: return "SERVO";
    case HDT_QUAD: return "QUAD";
    case HDT_BUMP: return "BUMP";
    case HDT_IR: return "IR";
    case HDT_VW: return "VW";
    case HDT_BATTERY: return "BATTERY";
    case HDT_COMPASS: return "COMPASS";
    case HDT_IRTV: return "IRTV";
    case HDT_STARTIMAGE: return "STARTIMAGE";
    case HDT_STARTMELODY: return "STARTMELODY";
    case HDT_REMOTE: return "REMOTE";
    case HDT_PPWA: return "PPWA";
    case HDT_LATCH: return "LATCH";
    case HDT_INFO: return "INFO";
    case HDT_WAIT: return "WAIT";
    case HDT_DATA: return "DATA";
    default: return "UNKNOWN";
  }
}

const BYTE* hdt_bytes_at(const HdtImage& image, uint32_t address, size_t length) {
  // 64 bits, so that neither an address below the load address nor one near
  // 0xFFFFFFFF can wrap into the buffer.
  int64_t offset = (int64_t)address - (int64_t)image.load_address;
  if (offset < 0 || (uint64_t)offset > image.size || image.size - (uint64_t)offset < length)
    return NULL;
  return image.data + offset;
}

int hdt_find_directory(const HdtImage& image, HdtDirectory* dir) {
  if (image.size < HDT_HEADER_SIZE) return HDT_LAYOUT_SHORT_HEADER;
  uint32_t address = read_u32(image.data + 4);
  if (!hdt_bytes_at(image, address, 2)) return HDT_LAYOUT_DIRECTORY_OUTSIDE;
  dir->offset = (size_t)(address - image.load_address);
  dir->count = 0;
  // Of the end entry only its type id is read; every other entry must be whole.
  for (size_t at = dir->offset;; at += HDT_ENTRY_SIZE) {
    if (image.size - at < 2) return HDT_LAYOUT_NO_END_ENTRY;
    if (read_s16(image.data + at) == HDT_END) return HDT_LAYOUT_OK;
    // The count is printed as an int: a directory that long has no end entry worth finding.
    if (image.size - at < HDT_ENTRY_SIZE || dir->count == INT_MAX) return HDT_LAYOUT_NO_END_ENTRY;
    dir->count++;
  }
}

HdtEntry hdt_entry(const HdtImage& image, const HdtDirectory& dir, int index) {
  const BYTE* p = image.data + dir.offset + (size_t)index * HDT_ENTRY_SIZE;
  HdtEntry e;
  e.type_id = read_s16(p);
  e.semantics = read_s16(p + 2);
  memcpy(e.device_name, p + 4, HDT_NAME_SIZE);
  e.device_name[HDT_NAME_SIZE] = '\0';  // a name without its NUL stops at the entry's end
  e.data_area = read_u32(p + 12);
  return e;
}

void print_entry_line(FILE* out, int number, const HdtEntry& e) {
  fprintf(out, "%d.\t%s\t\"%s\"\t(%d:%d)\n", number, device_type_name(e.type_id), e.device_name,
          e.type_id, e.semantics);
}

void list_hdt(const HdtImage& image, const HdtDirectory& dir, const LoadInfo& info, FILE* out) {
  fprintf(out, "Content of the HDT-File \"%s\":\n", info.name);
  fprintf(out, "Nr.\tType\t\"Name\"\t(TypeID:Semantics)\n");
  for (int i = 0; i < dir.count; ++i) print_entry_line(out, i + 1, hdt_entry(image, dir, i));
  fprintf(out, "\n%d Devices in HDT-directory\n\n\n", dir.count);
}
