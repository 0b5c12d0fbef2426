// One decoder of the display commands for both monitors.
#include "display_decoder.h"

#include <string.h>

#include <string>

namespace {

// A 12-bit pair: three bytes hold two colours of three 4-bit channels each.
void unpack12(const BYTE* b, int rgb[2][3]) {
  rgb[0][0] = b[0] & 0xF0;
  rgb[0][1] = (b[0] & 0x0F) << 4;
  rgb[0][2] = b[1] & 0xF0;
  rgb[1][0] = (b[1] & 0x0F) << 4;
  rgb[1][1] = b[2] & 0xF0;
  rgb[1][2] = (b[2] & 0x0F) << 4;
}

// A 4-bit pair: one byte holds two grey values.
void unpack4(BYTE b, int grey[2]) {
  grey[0] = b & 0xF0;
  grey[1] = (b & 0x0F) << 4;
}

// The text from payload byte `first` to its NUL or the end of the payload.
std::string textOf(const BYTE* p, int n, int first) {
  int len = 0;
  while (first + len < n && p[first + len] != 0) len++;
  return std::string(reinterpret_cast<const char*>(p + first), (size_t)(len > 0 ? len : 0));
}

// One picture pixel as a square: (skip + 1) wide in depths 0 and 2.
void colourSquare(KibConsole* k, int row, int col, int size, const int* rgb) {
  for (int jr = 0; jr < size; jr++)
    for (int jc = 0; jc < size; jc++)
      k->LCD_SetColorPixel(row + jr, col + jc, rgb[0], rgb[1], rgb[2]);
}

void greySquare(KibConsole* k, int row, int col, int size, int v) {
  for (int jr = 0; jr < size; jr++)
    for (int jc = 0; jc < size; jc++) k->LCD_SetPixel(row + jr, col + jc, v);
}

// A 12-bit pair of a piece: two pixels, or two 2 x 2 squares.
void colourPair(KibConsole* k, int row, int col, bool squares, int rgb[2][3]) {
  if (!squares) {
    for (int i = 0; i < 2; i++) k->LCD_SetColorPixel(row, col + i, rgb[i][0], rgb[i][1], rgb[i][2]);
    return;
  }
  for (int jr = 0; jr < 2; jr++)
    for (int jc = 0; jc < 4; jc++) {
      const int* v = rgb[jc / 2];
      k->LCD_SetColorPixel(row + jr, col + jc, v[0], v[1], v[2]);
    }
}

// A 4-bit pair of a piece: two pixels, or two 2 x 2 squares.
void greyPair(KibConsole* k, int row, int col, bool squares, int grey[2]) {
  if (!squares) {
    for (int i = 0; i < 2; i++) k->LCD_SetPixel(row, col + i, grey[i]);
    return;
  }
  for (int jr = 0; jr < 2; jr++)
    for (int jc = 0; jc < 4; jc++) k->LCD_SetPixel(row + jr, col + jc, grey[jc / 2]);
}

}  // namespace

int display_command_length(int code, const DisplayMonitor& monitor) {
  switch (code) {
    case CODELine:
    case CODEArea: return 6;
    case CODESetPixel: return 4;
    case CODEPutChar: return 2;
    case CODESetString:
    case CODESetPos: return 3;
    case CODEImage: return monitor.imageHeaderLength();
    case CODEVWPosition: return monitor.poseLength() > 0 ? monitor.poseLength() : 1;
    default: return 1;
  }
}

int decode_display_command(KibConsole* k, const BYTE* p, int n, DisplayMonitor& monitor) {
  if (n < 1) return DISPLAY_EMPTY;
  const int code = p[0];
  if (n < display_command_length(code, monitor)) return DISPLAY_SHORT;
  switch (code) {
    case CODEClear: k->LCD_Clear(); break;
    case CODELine:  // drawn as a filled rectangle, as the robots expect
    case CODEArea: k->LCD_Area(p[1], p[2], p[3], p[4], p[5]); break;
    case CODESetPixel: k->LCD_SetPixel(p[1], p[2], p[3]); break;
    case CODEPutChar: k->LCD_PutChar(static_cast<char>(p[1])); break;
    case CODEPutString: k->LCD_PutString(textOf(p, n, 1).c_str()); break;
    case CODESetString: k->LCD_SetString(p[1], p[2], textOf(p, n, 3).c_str()); break;
    case CODESetPos: k->LCD_SetPos(p[1], p[2]); break;
    case CODEImage: monitor.drawImage(k, p, n); break;
    case CODEVWPosition:
      if (monitor.poseLength() > 0) monitor.pose(p, n);
      break;
    default: break;  // invert pixel, menu, key pressed and unknown codes
  }
  return DISPLAY_APPLIED;
}

static_assert((int)CAMERA_ROWS <= (int)DualMode::kPixRows &&
                  (int)CAMERA_COLS <= (int)DualMode::kPixCols,
              "a whole picture fits the pixel layer");

int whole_picture_bytes(int depth) {
  static const int bytes[4] = {CAMERA_ROWS * CAMERA_COLS * 3, CAMERA_ROWS * CAMERA_COLS * 3 / 8,
                               CAMERA_ROWS * CAMERA_COLS, CAMERA_ROWS * CAMERA_COLS / 8};
  return bytes[depth];
}

void draw_whole_picture(KibConsole* k, int depth, const BYTE* d) {
  switch (depth) {
    // A whole picture lies inside the pixel layer: its rows are written
    // straight in, as LCD_SetColorPixel would write them one pixel at a time
    // (a picture stream makes thousands a second).
    case DEPTH24:
      for (int r = 0; r < CAMERA_ROWS; r++)
        memcpy(k->TextGraphics->lcdPixels[r][0], d + 3 * CAMERA_COLS * r, 3 * CAMERA_COLS);
      k->TextGraphics->graphicsDirty = true;
      break;
    case DEPTH8:
      for (int r = 0; r < CAMERA_ROWS; r++)
        for (int c = 0; c < CAMERA_COLS; c++) {
          unsigned char* px = k->TextGraphics->lcdPixels[r][c];
          px[0] = px[1] = px[2] = d[CAMERA_COLS * r + c];
        }
      k->TextGraphics->graphicsDirty = true;
      break;
    case DEPTH12:
    case DEPTH4:
      // Half resolution: block row br covers pixel rows 2br and 2br+1; block
      // pair bp covers columns 4bp to 4bp+3, two blocks of two columns.
      for (int br = 0; br < CAMERA_ROWS / 2; br++)
        for (int bp = 0; bp < CAMERA_COLS / 4; bp++) {
          int rgb[2][3];
          int grey[2];
          if (depth == DEPTH12) {
            unpack12(d + 3 * (CAMERA_COLS / 4 * br + bp), rgb);
            colourPair(k, 2 * br, 4 * bp, true, rgb);
          } else {
            unpack4(d[CAMERA_COLS / 4 * br + bp], grey);
            greyPair(k, 2 * br, 4 * bp, true, grey);
          }
        }
      break;
  }
}

void draw_picture_piece(KibConsole* k, const BYTE* mes, int len) {
  if (len < 4) return;
  const int depth = (mes[1] >> 6) & 3;
  const int skip = mes[1] & 0x1F;
  const int srow = mes[2] - 1;
  const int scol = mes[3] - 1;
  const BYTE* d = mes + 4;
  const int n = len - 4;
  int pcnt = 0;
  // Depths 1 and 3 pack two pixels per group; any nonzero block size shows
  // each as a 2 x 2 square.
  const bool pairSquares = skip != 0;
  int rgb[2][3];
  int grey[2];
  switch (depth) {
    case DEPTH24:
      for (int i = 0; i + 2 < n; i += 3) {
        const int px[3] = {d[i], d[i + 1], d[i + 2]};
        colourSquare(k, srow, scol + pcnt, skip + 1, px);
        pcnt += skip + 1;
      }
      break;
    case DEPTH12:
      for (int i = 0; i + 2 < n; i += 3) {
        unpack12(d + i, rgb);
        colourPair(k, srow, scol + pcnt, pairSquares, rgb);
        pcnt += pairSquares ? 4 : 2;
      }
      break;
    case DEPTH8:
      for (int i = 0; i < n; i++) {
        greySquare(k, srow, scol + pcnt, skip + 1, d[i]);
        pcnt += skip + 1;
      }
      break;
    case DEPTH4:
      for (int i = 0; i < n; i++) {
        unpack4(d[i], grey);
        greyPair(k, srow, scol + pcnt, pairSquares, grey);
        pcnt += pairSquares ? 4 : 2;
      }
      break;
  }
}
