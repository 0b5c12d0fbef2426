// The radio module's transmit switch: it sends while RTS is on and listens
// while RTS is off.
#ifndef PCRADIO_WL_CONTROL_H
#define PCRADIO_WL_CONTROL_H

void WL_SEND(int einterface);  // RTS on, then 2 ms for the radio to key up
void WL_RECV(int einterface);  // RTS off, then 2 ms
int WL_CD(int einterface);     // carrier detect: always 0 on the PC

#endif
