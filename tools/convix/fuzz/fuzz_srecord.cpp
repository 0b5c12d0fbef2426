// Feeds arbitrary bytes to the S-record line reader and to the S-record
// image reader.
#include "imagefile.h"
#include "srecord.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The readers print their progress lines; keep the fuzzer's output clean.
  if (!freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  SRecord record;
  while (read_srecord(&record, f) == 0) {
  }
  rewind(f);
  ImageFile image;
  uint32_t compressed = 0;
  read_srec_image_stream(f, "fuzz", &image, &compressed);
  fclose(f);
  return 0;
}
