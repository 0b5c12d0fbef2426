// Feeds arbitrary bytes to the binary image reader, compressed blocks
// included.
#include "imagefile.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  ImageFile image;
  uint32_t compressed = 0;
  read_binary_image_stream(f, "fuzz", &image, &compressed);
  fclose(f);
  return 0;
}
