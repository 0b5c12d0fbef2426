// The radio frame: 20 x 0x55, 2 x 0xFF, the start byte 0xC6, then type, to,
// from, next, len, len payload bytes and the checksum, each value three-fold
// coded, and 16 x 0x0A. One buffer serves both directions, since a station is
// either sending or receiving.
#ifndef PCRADIO_FRAME_H
#define PCRADIO_FRAME_H

#include "radio_types.h"

// Positions in a decoded frame.
enum { MSGTYPE = 0, MSGTOID = 1, MSGFROMID = 2, MSGNEXTID = 3, MSGLEN = 4, MSGCONT = 5 };

enum {
  FRAME_PREAMBLE = 20,   // bytes 0x55: the receiver's clock settles
  FRAME_SYNC = 2,        // bytes 0xFF
  FRAME_HEAD = 23,       // preamble, sync bytes and start byte
  FRAME_TRAILER = 16,    // bytes 0x0A
  FRAME_BUFSIZE = 240,   // frame buffer; a frame of MSGMAXLEN needs 207
  FRAME_EMPTY_LEN = 57,  // wire bytes of a frame without payload
  // Decoded bytes after which a raw 0xC6 is data, not a new start: the four
  // header values before len can never make a 0xC6 on the wire.
  FRAME_HEADER_GUARD = 4
};

typedef struct {
  BYTE lowbuf[FRAME_BUFSIZE];
  int lowi;      // bytes in lowbuf (wire bytes sending, decoded receiving)
  int lowj;      // next wire byte to hand to the port
  int lowstart;  // receiving: collecting a frame
  BYTE content[MSGMAXLEN];
  int contentpos;  // bytes of the coded group collected
} radio_frame;

// Wire length of a frame with len payload bytes.
inline int frame_wire_length(int len) { return FRAME_EMPTY_LEN + 3 * len; }

// Starts a frame to send: preamble, sync bytes and start byte (lowi = 23).
void frame_begin(radio_frame* f);
// Completes the frame with its header, the len payload bytes in content, the
// checksum and the trailer. Refuses (1) a len outside 0..MSGMAXLEN or a frame
// not begun; 0 when built.
int frame_finish(radio_frame* f, int type, int to, int from, int next, int len);

// Receiver. Results of frame_receive_byte:
enum { FRAME_NONE = 0, FRAME_STARTED = 1, FRAME_COMPLETE = 2, FRAME_DROPPED = 3 };
// Resets the receiver (entering receive mode).
void frame_receive_reset(radio_frame* f);
// Takes one wire byte. FRAME_COMPLETE leaves the decoded frame in lowbuf until
// the caller resets the receiver.
int frame_receive_byte(radio_frame* f, BYTE c);
// The received checksum and the one computed over the decoded frame.
BYTE frame_received_checksum(const radio_frame* f);
BYTE frame_computed_checksum(radio_frame* f);

#endif
