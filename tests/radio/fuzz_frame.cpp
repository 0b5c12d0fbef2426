// Fuzzes the frame receiver with any byte stream: it must never read or
// write outside its buffers, and every frame it completes must be one whose
// length fits.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  radio_frame f;
  memset(&f, 0, sizeof f);
  frame_receive_reset(&f);
  for (size_t i = 0; i < size; i++) {
    int rc = frame_receive_byte(&f, data[i]);
    if (rc == FRAME_COMPLETE) {
      if (f.lowi > FRAME_BUFSIZE || f.lowbuf[MSGLEN] + MSGCONT + 1 > f.lowi) __builtin_trap();
      volatile BYTE a = frame_received_checksum(&f);
      volatile BYTE b = frame_computed_checksum(&f);
      (void)a;
      (void)b;
      frame_receive_reset(&f);
    }
    if (f.lowi < 0 || f.lowi > FRAME_BUFSIZE || f.contentpos < 0 || f.contentpos > 2)
      __builtin_trap();
  }
  return 0;
}
