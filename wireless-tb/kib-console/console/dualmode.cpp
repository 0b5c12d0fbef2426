#include "dualmode.h"

#include <cstring>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

namespace {

// The fixed font the panel text is drawn in, and the size it asks for.
const Fl_Font kTextFont = FL_COURIER_BOLD;
const int kWantedTextSize = 16;

// Bytes of textLines: 8 rows of 16 characters and a line feed; NUL replaces the last one.
const int kTextBytes = DualMode::kRows * (DualMode::kCols + 1);
static_assert(kTextBytes == 136, "the text layer is one 136-byte string");

}  // namespace

DualMode::DualMode(int x, int y, int w, int h) : Fl_Output(x, y, w, h) {
  graphicsDirty = false;
  textDirty = false;
  cursorCol = 0;
  cursorRow = 0;
  std::memset(screenPixels, 0, sizeof screenPixels);
  clear();
  zoom = true;
}

DualMode::~DualMode() {}

void DualMode::clear() {
  cursorCol = 0;
  cursorRow = 0;
  char* text = &textLines[0][0];
  std::memset(text, ' ', kTextBytes);
  for (int row = 0; row < kRows; row++) textLines[row][kCols] = '\n';
  textLines[kRows - 1][kCols] = '\0';
  for (int r = 0; r < kPixRows; r++) {
    for (int c = 0; c < kPixCols; c++) {
      lcdPixels[r][c][0] = kClearRed;
      lcdPixels[r][c][1] = kClearGreen;
      lcdPixels[r][c][2] = kClearBlue;
    }
  }
  graphicsDirty = false;
  showText();
  textDirty = true;
}

void DualMode::new_line() {
  cursorCol = 0;
  cursorRow += 1;
  if (cursorRow <= 6) return;
  cursorRow -= 1;
  // Rows 1-6 move up to rows 0-5 (with their line feeds); the menu line stays.
  char* text = &textLines[0][0];
  std::memmove(text, text + (kCols + 1), 6 * (kCols + 1));
  std::memset(&textLines[6][0], ' ', kCols);
}

void DualMode::clearGraph() {
  unsigned char* p = screenPixels;
  for (int i = 0; i < 160 * 128; i++) {
    *p++ = kClearRed;
    *p++ = kClearGreen;
    *p++ = kClearBlue;
  }
  fl_draw_image(screenPixels, x(), y(), 160, 128, 3, 0);
}

void DualMode::showText() {
  // The toolkit reads its value as UTF-8; the robot's bytes are single-byte
  // characters. Each byte of 0x80 and above becomes its two-byte UTF-8 form so
  // that it stays one character cell; textLines keeps the raw bytes. A NUL ends
  // the text shown, as it would on the controller.
  char shown[2 * kTextBytes + 1];
  int n = 0;
  const unsigned char* text = reinterpret_cast<const unsigned char*>(&textLines[0][0]);
  for (int i = 0; i < kTextBytes && text[i] != 0; i++) {
    unsigned char ch = text[i];
    if (ch < 0x80) {
      shown[n++] = static_cast<char>(ch);
    } else {
      shown[n++] = static_cast<char>(0xC0 | (ch >> 6));
      shown[n++] = static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  shown[n] = '\0';
  if (Fl_Input_::value(shown, n)) {
    // The toolkit would repaint only the changed rows, box first, and so wipe
    // the picture under them. Damage the whole display area of the window
    // instead.
    damageArea();
  }
}

void DualMode::damageArea() {
  if (window()) window()->damage(FL_DAMAGE_ALL, x(), y(), w(), h());
}

int DualMode::fittingTextSize(int w, int h) {
  // The text area drawtext gets with the flat box: (x + 3, y, w - 6, h).
  const int areaW = w - 6;
  const int areaH = h;
  for (int size = kWantedTextSize; size > 4; size--) {
    fl_font(kTextFont, size);
    if (kRows * fl_height() <= areaH && kCols * fl_width('M') <= areaW) return size;
  }
  return 5;
}

void DualMode::draw() {
  static bool lastZoom = true;  // shared by every panel: the mode of the last picture painted

  if (graphicsDirty) {
    if (lastZoom != zoom) clearGraph();
    unsigned char* p = screenPixels;
    if (zoom) {
      for (int r = 0; r < 120; r++) {
        for (int c = 0; c < 160; c++) {
          const unsigned char* px = lcdPixels[r / 2][c / 2];
          *p++ = px[0];
          *p++ = px[1];
          *p++ = px[2];
        }
      }
      fl_draw_image(screenPixels, x(), y(), 160, 120, 3, 0);
    } else {
      for (int r = 0; r < 128; r++) {
        for (int c = 0; c < 128; c++) {
          const unsigned char* px = lcdPixels[r / 2][c];
          *p++ = px[0];
          *p++ = px[1];
          *p++ = px[2];
        }
      }
      fl_draw_image(screenPixels, x(), y(), 128, 128, 3, 0);
    }
    lastZoom = zoom;
  }

  if (textDirty) {
    // Courier bold 16 is taller under X than the panel was drawn for; take the
    // largest size at which all 8 rows (the menu line included) fit.
    static int fitted = 0;
    if (!fitted) fitted = fittingTextSize(w(), h());
    if (textsize() != fitted) textsize(fitted);
    const Fl_Boxtype b = box();
    drawtext(x() + Fl::box_dx(b) + 3, y() + Fl::box_dy(b), w() - Fl::box_dw(b) - 6,
             h() - Fl::box_dh(b));
  }
}
