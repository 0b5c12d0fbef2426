#include "frame.h"

#include "coding.h"

void frame_begin(radio_frame* f) {
  int i = 0;
  for (int k = 0; k < FRAME_PREAMBLE; k++) f->lowbuf[i++] = 0x55;
  for (int k = 0; k < FRAME_SYNC; k++) f->lowbuf[i++] = 0xFF;
  f->lowbuf[i++] = START_BYTE;
  f->lowi = i;
  f->lowj = 0;
}

int frame_finish(radio_frame* f, int type, int to, int from, int next, int len) {
  if (len < 0 || len > MSGMAXLEN || f->lowi != FRAME_HEAD) return 1;
  int i = f->lowi;
  i += encode(type, f->lowbuf + i);
  i += encode(to, f->lowbuf + i);
  i += encode(from, f->lowbuf + i);
  i += encode(next, f->lowbuf + i);
  i += encode(len, f->lowbuf + i);
  for (int k = 0; k < len; k++) i += encode(f->content[k], f->lowbuf + i);
  i += encode(calculate_checksum(type, to, from, next, len, f->content), f->lowbuf + i);
  for (int k = 0; k < FRAME_TRAILER; k++) f->lowbuf[i++] = 0x0A;
  f->lowi = i;
  return 0;
}

void frame_receive_reset(radio_frame* f) {
  f->lowstart = 0;
  f->lowi = 0;
  f->contentpos = 0;
}

int frame_receive_byte(radio_frame* f, BYTE c) {
  bool protected_data = f->lowstart && f->lowi >= FRAME_HEADER_GUARD && f->lowi < FRAME_BUFSIZE;
  if (c == START_BYTE && !protected_data) {
    f->lowstart = 1;
    f->lowi = 0;
    f->contentpos = 0;
    return FRAME_STARTED;
  }
  if (f->lowstart && f->lowi < FRAME_BUFSIZE) {
    f->content[f->contentpos++] = c;
    if (f->contentpos == CODED_GROUP) {
      f->lowbuf[f->lowi++] = decode(f->content);
      f->contentpos = 0;
    }
    // The length byte bounds the frame to 6 + 255 decoded bytes at most; one
    // announcing more than fits never completes and is dropped below.
    if (f->lowi >= MSGCONT + 1 && f->lowi >= f->lowbuf[MSGLEN] + MSGCONT + 1) return FRAME_COMPLETE;
    return FRAME_NONE;
  }
  int was = f->lowstart;
  f->lowstart = 0;
  return was ? FRAME_DROPPED : FRAME_NONE;
}

// Both are meaningful only for a complete frame, whose length byte is at
// most FRAME_BUFSIZE - 6; any other state reads inside the buffer all the same.
BYTE frame_received_checksum(const radio_frame* f) {
  int pos = MSGCONT + f->lowbuf[MSGLEN];
  return pos < FRAME_BUFSIZE ? f->lowbuf[pos] : 0;
}

BYTE frame_computed_checksum(radio_frame* f) {
  int len = f->lowbuf[MSGLEN];
  if (len > FRAME_BUFSIZE - MSGCONT - 1) len = FRAME_BUFSIZE - MSGCONT - 1;
  unsigned sum = calculate_checksum(f->lowbuf[MSGTYPE], f->lowbuf[MSGTOID], f->lowbuf[MSGFROMID],
                                    f->lowbuf[MSGNEXTID], 0, nullptr);
  for (int i = 0; i < len; i++) sum += f->lowbuf[MSGCONT + i];
  return (BYTE)(sum + f->lowbuf[MSGLEN]);
}
