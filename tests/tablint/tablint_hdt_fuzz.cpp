// Fuzz target: arbitrary bytes taken as an HDT already loaded at 0xC1C000,
// through directory search, listing and checks. Random S-record text rarely
// passes its checksums, so this reaches the table walk far more often.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "check.h"
#include "hdt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = fopen("/dev/null", "w");
  HdtImage image = {data, size, HDT_LOAD_ADDRESS};
  HdtDirectory dir;
  if (hdt_find_directory(image, &dir) != HDT_LAYOUT_OK) return 0;
  LoadInfo info;
  load_info_clear(&info);
  list_hdt(image, dir, info, sink);
  check_hdt(dir, info, image, true, true, sink);
  return 0;
}
