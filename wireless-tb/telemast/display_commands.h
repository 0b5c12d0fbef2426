// Display commands that robots send over the radio, applied to their panels.
#ifndef TELEMAST_DISPLAY_COMMANDS_H
#define TELEMAST_DISPLAY_COMMANDS_H

#include "display_decoder.h"
#include "kibconsole.h"
#include "vantix_types.h"

// Applies the display command in payload mes (len bytes) to panel k. Commands
// shorter than their code's layout are dropped; nothing past len is read.
// Pictures come in pieces (draw_picture_piece); pose reports are ignored.
void apply_display_command(KibConsole* k, const BYTE* mes, int len);

#endif
