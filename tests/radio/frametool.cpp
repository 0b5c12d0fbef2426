// Test helper: the library's frame builder and receiver on text lines, for
// the independent Python peer.
//   radio_frametool encode   lines "type to from next HEXPAYLOAD" -> wire hex
//   radio_frametool decode   one line of wire hex -> "type to from next HEXPAYLOAD ok|bad"
#include <stdio.h>
#include <string.h>

#include <string>

#include "frame.h"

static int hexval(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static void print_hex(const BYTE* b, int n) {
  for (int i = 0; i < n; i++) printf("%02x", b[i]);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: radio_frametool encode|decode\n");
    return 2;
  }
  std::string mode = argv[1];
  char line[8192];
  radio_frame f;
  memset(&f, 0, sizeof f);
  frame_receive_reset(&f);
  int pending = -1;  // first hex digit of a byte
  while (fgets(line, sizeof line, stdin)) {
    if (mode == "encode") {
      int type, to, from, next;
      char hex[512] = "";
      if (sscanf(line, "%d %d %d %d %511s", &type, &to, &from, &next, hex) < 4) continue;
      if (hex[0] == '-') hex[0] = 0;
      int len = (int)strlen(hex) / 2;
      if (len > MSGMAXLEN) {
        printf("refused\n");
        continue;
      }
      for (int i = 0; i < len; i++)
        f.content[i] = (BYTE)(hexval(hex[2 * i]) * 16 + hexval(hex[2 * i + 1]));
      frame_begin(&f);
      if (frame_finish(&f, type, to, from, next, len) != 0) {
        printf("refused\n");
        continue;
      }
      print_hex(f.lowbuf, f.lowi);
      printf("\n");
    } else {
      // Hex digits may span several reads of the line buffer.
      for (int i = 0; line[i]; i++) {
        int v = hexval(line[i]);
        if (v < 0) continue;
        if (pending < 0) {
          pending = v;
          continue;
        }
        int hi = pending, lo = v;
        pending = -1;
        if (frame_receive_byte(&f, (BYTE)(hi * 16 + lo)) == FRAME_COMPLETE) {
          printf("%d %d %d %d ", f.lowbuf[MSGTYPE], f.lowbuf[MSGTOID], f.lowbuf[MSGFROMID],
                 f.lowbuf[MSGNEXTID]);
          if (f.lowbuf[MSGLEN] == 0) printf("-");
          print_hex(f.lowbuf + MSGCONT, f.lowbuf[MSGLEN]);
          printf(" %s\n",
                 frame_received_checksum(&f) == frame_computed_checksum(&f) ? "ok" : "bad");
          frame_receive_reset(&f);
        }
      }
    }
  }
  return 0;
}
