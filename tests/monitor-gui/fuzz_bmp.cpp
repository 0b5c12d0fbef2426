// libFuzzer target: any bytes given to the BMP reader give a picture whose
// every byte can be read, or none.
#include <stddef.h>
#include <stdint.h>

#include "bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RgbImage* picture = 0;
  if (bmp_decode(data, size, 1024, &picture) == BMP_OK) {
    unsigned sum = 0;
    size_t n = (size_t)picture->sizeX * picture->sizeY * 3;
    for (size_t i = 0; i < n; i++) sum += picture->data[i];
    (void)sum;
  }
  bmp_free(picture);
  return 0;
}
