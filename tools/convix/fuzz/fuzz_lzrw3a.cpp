// Expands arbitrary streams into a destination of a size taken from the
// first input bytes, and checks that what compresses expands back, alone and
// after a prefix that overwrites every table entry (from there the compressor
// takes another way through the data): noise, then zeros, so that the whole
// still compresses and the input (given twice) is coded rather than copied.
#include "lzrw3a.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

void round_trip(const uint8_t* data, size_t size) {
  std::vector<uint8_t> work(LZRW3A_WORK_SIZE);
  uint8_t* packed = static_cast<uint8_t*>(malloc(size + LZRW3A_DEST_SLACK));
  uint32_t packed_len = 0;
  lzrw3a_compress(work.data(), data, static_cast<uint32_t>(size), packed, &packed_len);
  uint8_t* back = static_cast<uint8_t*>(malloc(size ? size : 1));
  uint32_t got = 0;
  if (lzrw3a_decompress(work.data(), packed, packed_len, back, static_cast<uint32_t>(size), &got) !=
          0 ||
      got != size || (size && memcmp(back, data, size) != 0))
    abort();
  free(back);
  free(packed);
}

}  // namespace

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

  round_trip(data, size);

  static const std::vector<uint8_t> prefix = [] {
    std::vector<uint8_t> v(52000);
    std::mt19937 gen(1);
    for (uint8_t& b : v) b = static_cast<uint8_t>(gen());
    v.resize(v.size() + 16000, 0);
    return v;
  }();
  std::vector<uint8_t> joined(prefix);
  // Twice, so that the second finds its copies in table entries made for
  // the first.
  joined.insert(joined.end(), data, data + size);
  joined.insert(joined.end(), data, data + size);
  round_trip(joined.data(), joined.size());
  return 0;
}
