// Throughput of the three-fold line code: values encoded and wire bytes
// voted per second, and whole frames built and received per second.
#include <stdio.h>
#include <string.h>

#include <chrono>

#include "coding.h"
#include "frame.h"

using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

int main() {
  const int kValues = 50 * 1000 * 1000;
  static BYTE wire[3 * 4096];
  volatile unsigned sink = 0;

  auto t = Clock::now();
  for (int i = 0; i < kValues; i++) encode(i, wire + 3 * (i & 4095));
  double enc = seconds_since(t);

  t = Clock::now();
  unsigned acc = 0;
  for (int i = 0; i < kValues; i++) {
    BYTE* g = wire + 3 * (i & 4095);
    if (g[0] == 0 && g[1] == 0) encode(i, g);  // decode zeroes the group
    acc += decode(g);
  }
  sink = acc;
  double dec = seconds_since(t);

  const int kFrames = 1000 * 1000;
  radio_frame f;
  memset(&f, 0, sizeof f);
  for (int i = 0; i < MSGMAXLEN; i++) f.content[i] = (BYTE)(i * 7);
  frame_begin(&f);
  frame_finish(&f, USER, 0, 1, 2, MSGMAXLEN);
  BYTE frame[FRAME_BUFSIZE];
  int flen = f.lowi;
  memcpy(frame, f.lowbuf, flen);
  t = Clock::now();
  for (int i = 0; i < kFrames / 10; i++) {
    frame_begin(&f);
    frame_finish(&f, USER, 0, 1, 2, MSGMAXLEN);
  }
  double build = seconds_since(t) * 10;
  radio_frame r;
  memset(&r, 0, sizeof r);
  frame_receive_reset(&r);
  int complete = 0;
  t = Clock::now();
  for (int i = 0; i < kFrames / 10; i++)
    for (int k = 0; k < flen; k++)
      if (frame_receive_byte(&r, frame[k]) == FRAME_COMPLETE) {
        complete++;
        frame_receive_reset(&r);
      }
  double recv = seconds_since(t) * 10;
  (void)sink;

  printf("line code encode: %.1f M values/s (%.1f MB/s on the wire)\n", kValues / enc / 1e6,
         3.0 * kValues / enc / 1e6);
  printf("line code decode: %.1f M values/s (%.1f MB/s from the wire)\n", kValues / dec / 1e6,
         3.0 * kValues / dec / 1e6);
  printf("frame build (50 bytes): %.2f M frames/s\n", kFrames / build / 1e6);
  printf("frame receive (50 bytes, %d wire bytes): %.2f M frames/s (%d complete)\n", flen,
         kFrames / recv / 1e6, complete);
  printf("for scale: 921600 baud carries %.0f frames/s of this size\n", 92160.0 / flen);
  return 0;
}
