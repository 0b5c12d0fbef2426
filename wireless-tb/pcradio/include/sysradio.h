// System radio calls: messages of any type, such as the robots' display
// commands (OS) and the PC's key messages. All return -1 while the radio is
// stopped.
#ifndef PCRADIO_SYSRADIO_H
#define PCRADIO_SYSRADIO_H

#include "radio_types.h"

int RADIO_SysSend(BYTE mestype, BYTE id, int byteCount, BYTE* buffer);
int RADIO_SysCheck(void);
int RADIO_SysRecv(BYTE* id, int* bytesReceived, BYTE* buffer);

#endif
