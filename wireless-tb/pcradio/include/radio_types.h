// Types of the controller's radio interface that the library hands in and out.
#ifndef PCRADIO_RADIO_TYPES_H
#define PCRADIO_RADIO_TYPES_H

#include "vantix_types.h"

// Largest payload of one radio message; a frame of this size is 207 bytes.
enum { MSGMAXLEN = 50 };

// Baud index 4 = 115200 baud, the radio modules' factory setting.
enum { DEFAULT_RADIO_SPEED = 4 };
#define DEFAULT_RADIO_BPS 115200

typedef int BOOL;

// The radio settings, handed in and out whole.
typedef struct {
  int interface;      // 30..53 for COM1..COM24
  int speed;          // baud index 0..7
  int id;             // own station number, PCID for the PC
  int remoteOn;       // remote mode flag, stored and reported
  int imageTransfer;  // image transfer flag, stored and reported
  int debug;          // trace level 0..3
  int protocol;       // not used by the library
} RadioIOParameters;

// The ring map: one byte per field so a copy never tears a single value.
typedef struct {
  BYTE master;          // station number of the ring master, 0xFF for none
  BYTE active[MAXKIB];  // nonzero while the station is in the ring
} RadioStatus;

static_assert(sizeof(RadioStatus) == 17, "RadioStatus is copied byte for byte");

#endif
