// The display commands robots send, decoded once for both monitors: the
// layout of each code, the texts, the picture pixels and the dispatch over
// the codes. What differs between the monitors (how a picture arrives, the
// pose report, what is printed) is a DisplayMonitor each of them provides.
#ifndef DISPLAY_DECODER_H
#define DISPLAY_DECODER_H

#include "kibconsole.h"
#include "vantix_types.h"

class DisplayMonitor {
 public:
  virtual ~DisplayMonitor() {}
  // Payload bytes a picture command needs before drawImage is called, its
  // code byte included.
  virtual int imageHeaderLength() const = 0;
  // Draws the picture command p (n payload bytes, at least the header).
  virtual void drawImage(KibConsole* k, const BYTE* p, int n) = 0;
  // Payload bytes of a pose report; 0 when the monitor ignores the code.
  virtual int poseLength() const { return 0; }
  virtual void pose(const BYTE*, int) {}
};

// Results of decode_display_command.
enum { DISPLAY_APPLIED = 0, DISPLAY_EMPTY = 1, DISPLAY_SHORT = 2 };

// Payload bytes code needs, its code byte included; 1 for the codes that
// carry nothing or are ignored.
int display_command_length(int code, const DisplayMonitor& monitor);

// Applies the display command p (n payload bytes) to panel k. Nothing past n
// is read; an empty or short command changes nothing. Invert pixel, menu,
// key pressed and unknown codes are ignored.
int decode_display_command(KibConsole* k, const BYTE* p, int n, DisplayMonitor& monitor);

// Data bytes of a whole CAMERA_ROWS x CAMERA_COLS picture of depth (0-3).
int whole_picture_bytes(int depth);
// Draws a whole picture of depth (0-3) from its data bytes d.
void draw_whole_picture(KibConsole* k, int depth, const BYTE* d);

// Draws a picture piece: byte 1 depth (bits 7-6) and block size less one
// (bits 4-0), bytes 2 and 3 start row and column counted from 1, pixels from
// byte 4.
void draw_picture_piece(KibConsole* k, const BYTE* mes, int len);

#endif
