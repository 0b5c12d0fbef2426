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

#endif
