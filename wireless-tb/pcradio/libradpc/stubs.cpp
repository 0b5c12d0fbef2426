/*
 * Forwards the RADIOxxx calls to the RADIO_xxx functions of the radio layer and returns their
 * results unchanged.
 */
#include "stubs.h"

int RADIOInit(void) { return RADIO_Init(); }
int RADIOTerm(void) { return RADIO_Term(); }
int RADIOSend(int id, int byteCount, BYTE* buffer) {
  // Only the low eight bits of id survive the cast, so 257 arrives as 1.
  return RADIO_Send((BYTE)id, byteCount, buffer);
}
int RADIOCheck(void) { return RADIO_Check(); }
int RADIORecv(BYTE* id, int* bytesReceived, BYTE* buffer) {
  return RADIO_Recv(id, bytesReceived, buffer);
}
void RADIOGetIoctl(RadioIOParameters* radioParams) { RADIO_GetIoctl(radioParams); }
void RADIOSetIoctl(RadioIOParameters radioParams) { RADIO_SetIoctl(radioParams); }
int RADIOGetStatus(RadioStatus* s) { return RADIO_GetStatus(s); }
