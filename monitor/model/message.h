// One received message of a robot's TCP link: its header fields and a copy of
// its first TCPMSGMAXLEN bytes, plus the writer of outgoing messages and the
// application of display commands to a robot's panel.
#ifndef MESSAGE_H
#define MESSAGE_H

#include <stdio.h>

#include "ByteOrder.h"
#include "Frame.h"
#include "vantix_types.h"

class Robot;

class Message {
 public:
  BYTE start;  // not filled: the start byte is always 0xC6
  BYTE type;
  BYTE to;
  BYTE from;
  BYTE lengthHigh;
  BYTE lengthLow;
  unsigned short length;  // payload length as the header gives it

  // Start byte at 0, header at 1 to 5, payload from 6; zero until the first
  // message is copied in.
  BYTE rawCopy[TCPMSGMAXLEN];
  FILE* logFile;

  Message();

  // Fills the header fields from rawCopy bytes 1 to 5.
  void setHeader();

  // Writes a message of length payload bytes into out (which must hold
  // length + 6 bytes); returns length + 6.
  int sendMSG(unsigned char type, unsigned char to, unsigned char from, int length,
              unsigned char* payload, unsigned char* out);

  // Carries out the display command or position report in rawCopy on the
  // robot's panel. Reads only the payload that was received. Returns 0.
  int processOSMSG(Robot* robot);

  void getMSG();

  // The number of payload bytes held in rawCopy: the header's length, cut to
  // what the copy holds.
  int payloadInCopy() const;
};

#endif
