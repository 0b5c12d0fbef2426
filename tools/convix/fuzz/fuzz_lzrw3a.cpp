// Expands arbitrary streams into a destination of a size taken from the
// first input bytes, and checks that what compresses expands back.
#include "lzrw3a.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint32_t capacity = (static_cast<uint32_t>(data[0]) << 8 | data[1]) * 4u;
  data += 2;
  size -= 2;
  std::vector<uint8_t> work(LZRW3A_WORK_SIZE);
  // An exact-size heap buffer, so that ASan sees any write past capacity.
  uint8_t* out = static_cast<uint8_t*>(malloc(capacity ? capacity : 1));
  uint32_t got = 0;
  if (lzrw3a_decompress(work.data(), data, static_cast<uint32_t>(size), out, capacity, &got) == 0 &&
      got > capacity)
    abort();
  free(out);

  uint8_t* packed = static_cast<uint8_t*>(malloc(size + LZRW3A_DEST_SLACK));
  uint32_t packed_len = 0;
  lzrw3a_compress(work.data(), data, static_cast<uint32_t>(size), packed, &packed_len);
  uint8_t* back = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (lzrw3a_decompress(work.data(), packed, packed_len, back, static_cast<uint32_t>(size), &got) !=
          0 ||
      got != size || (size && memcmp(back, data, size) != 0))
    abort();
  free(back);
  free(packed);
  return 0;
}
