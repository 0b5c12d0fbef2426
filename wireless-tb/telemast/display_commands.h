// Display commands that robots send over the radio, applied to their panels.
#ifndef TELEMAST_DISPLAY_COMMANDS_H
#define TELEMAST_DISPLAY_COMMANDS_H

#include "kibconsole.h"
#include "vantix_types.h"

// Applies the display command in payload mes (len bytes) to panel k. Commands
// shorter than their code's layout are dropped; nothing past len is read.
void apply_display_command(KibConsole* k, const BYTE* mes, int len);

// Draws a picture piece: byte 1 depth (bits 7-6) and block size less one
// (bits 4-0), bytes 2 and 3 start row and column counted from 1, pixels from byte 4.
void draw_picture_piece(KibConsole* k, const BYTE* mes, int len);

#endif
