// The controller operating system's radio calls, each forwarding to the
// protocol module's call of the same name with an underscore.
#ifndef PCRADIO_STUBS_H
#define PCRADIO_STUBS_H

#include "radio.h"
#include "radio_types.h"
#include "sysradio.h"

int RADIOInit(void);
int RADIOTerm(void);
int RADIOSend(int id, int byteCount, BYTE* buffer);
int RADIOCheck(void);
int RADIORecv(BYTE* id, int* bytesReceived, BYTE* buffer);
void RADIOGetIoctl(RadioIOParameters* radioParams);
void RADIOSetIoctl(RadioIOParameters radioParams);
int RADIOGetStatus(RadioStatus* s);

#endif
