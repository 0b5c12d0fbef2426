// Telemast's part of the display commands: pictures in pieces, nothing printed.
#include "display_commands.h"

namespace {

// Over the radio a picture comes in pieces, each with its own 4-byte header.
class RadioDisplay : public DisplayMonitor {
 public:
  int imageHeaderLength() const override { return 4; }
  void drawImage(KibConsole* k, const BYTE* p, int n) override { draw_picture_piece(k, p, n); }
};

}  // namespace

void apply_display_command(KibConsole* k, const BYTE* mes, int len) {
  RadioDisplay radio;
  decode_display_command(k, mes, len, radio);
}
