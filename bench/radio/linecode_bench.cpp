// Throughput of the three-fold line code: values encoded and wire bytes
// voted per second, and whole frames built and received per second, beside
// what the serial layer's fastest line (921600 baud) asks of them.
//   radio_linecode_bench [--quick]
#include <stdio.h>
#include <string.h>

#include <chrono>

#include "coding.h"
#include "frame.h"

using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// 921600 baud: 92160 wire bytes/s, a third of them coded values.
static const double kFastestLine = 92160.0;

int main(int argc, char** argv) {
  bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
  if (argc > 1 && !quick) {
    fprintf(stderr, "usage: radio_linecode_bench [--quick]\n");
    return 2;
  }
  // 50 million values, or 2 million with --quick; the encode and decode loops both run this many.
  const int kValues = (quick ? 2 : 50) * 1000 * 1000;
  // Each value's three wire bytes go to slot i & 4095, so the buffer stays at 4096 groups however
  // many values are timed.
  static BYTE wire[3 * 4096];
  volatile unsigned sink = 0;

  auto t = Clock::now();
  for (int i = 0; i < kValues; i++) encode(i, wire + 3 * (i & 4095));
  double enc = seconds_since(t);

  t = Clock::now();
  unsigned acc = 0;
  for (int i = 0; i < kValues; i++) {
    BYTE* g = wire + 3 * (i & 4095);
    // A slot comes round again every 4096 values; a group left zeroed by an earlier decode gets i
    // encoded afresh before it is voted.
    if (g[0] == 0 && g[1] == 0) encode(i, g);  // decode zeroes the group
    acc += decode(g);
  }
  // Writing the sum to a volatile keeps the decode results in use, so the loop cannot be dropped
  // as dead code.
  sink = acc;
  double dec = seconds_since(t);

  const int kFrames = (quick ? 100 : 1000) * 1000;
  radio_frame f;
  memset(&f, 0, sizeof f);
  for (int i = 0; i < MSGMAXLEN; i++) f.content[i] = (BYTE)(i * 7);
  // One full-length frame is built here and its wire bytes copied out, as the input the receive
  // loop feeds again and again.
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
  // Only a tenth of kFrames are built, so the time is scaled by 10 to stand for all of them.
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
        // Resetting after each complete frame lets the next copy start clean; complete is printed
        // beside the rate.
        frame_receive_reset(&r);
      }
  double recv = seconds_since(t) * 10;
  (void)sink;

  // Example: 92160 / 3 = 30720 values/s on the line, so the goal is 100 times that, 3.072 M
  // values/s.
  double lineValues = kFastestLine / 3, lineFrames = kFastestLine / flen;
  printf(
      "line code encode: %.1f M values/s  (goal at least %.1f M values/s, 100 x the line; "
      "yardstick 921600 baud, %.3f M values/s)\n",
      kValues / enc / 1e6, 100 * lineValues / 1e6, lineValues / 1e6);
  printf(
      "line code decode: %.1f M values/s  (goal at least %.1f M values/s, 100 x the line; "
      "yardstick 921600 baud, %.3f M values/s)\n",
      kValues / dec / 1e6, 100 * lineValues / 1e6, lineValues / 1e6);
  printf(
      "frame build, 50 bytes: %.3f M frames/s  (goal at least %.4f M frames/s, 100 x the line; "
      "yardstick 921600 baud, %.0f frames/s of %d wire bytes)\n",
      kFrames / build / 1e6, 100 * lineFrames / 1e6, lineFrames, flen);
  printf(
      "frame receive, 50 bytes: %.3f M frames/s  (goal at least %.4f M frames/s, 100 x the line; "
      "yardstick 921600 baud, %.0f frames/s; %d complete)\n",
      kFrames / recv / 1e6, 100 * lineFrames / 1e6, lineFrames, complete);
  return 0;
}
