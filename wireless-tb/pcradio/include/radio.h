// Public radio calls of the protocol module: start and stop the network,
// send and receive USER messages, settings and ring status.
#ifndef PCRADIO_RADIO_H
#define PCRADIO_RADIO_H

#include "radio_types.h"

// Results of RADIO_Init besides 0 and the serial layer's codes 1..4.
enum {
  RADIO_INIT_TIMEOUT = -1,  // no ring master heard within 10 s
  RADIO_INIT_BAD_ID = -2    // station id outside 0..15
};

int RADIO_Init(void);
int RADIO_Term(void);
int RADIO_Send(BYTE id, int byteCount, BYTE* buffer);
int RADIO_Check(void);
int RADIO_Recv(BYTE* id, int* bytesReceived, BYTE* buffer);
int RADIO_GetIoctl(RadioIOParameters* radioParams);
int RADIO_SetIoctl(RadioIOParameters radioParams);
int RADIO_GetStatus(RadioStatus* s);

// The radio's mode, 0 receive or 1 send, for diagnosis from another thread.
int lowmode_now(void);

// Messages for this station (USER or OS, to it or to all) that it heard but
// did not deliver, by cause, counted since RADIO_Init. The handler never
// waits for the caller's thread, so a reader that falls behind loses
// messages here rather than stalling the ring. A frame with a bad checksum is
// damaged, not dropped, and is not counted; nor is a lost frame whose header
// shows another kind or destination. One lost before its header was heard
// may have been a message, and is counted.
typedef struct {
  int queueFull;  // its receive queue was full
  int queueHeld;  // the caller's thread held its queue through every look
  int tooLong;    // its length fits no message
  int cutOff;     // it went silent before its end: the sender was cut off
  int flushed;    // it began in input thrown away unread: what waited behind a
                  // damaged frame, or came while this station was keyed to send
} RadioDrops;

// Copies the counts into *d; 1 for a null pointer, else 0. Any thread.
int RADIO_GetDrops(RadioDrops* d);

#endif
