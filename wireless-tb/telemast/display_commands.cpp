#include "display_commands.h"

#include <cstring>

namespace {

// Fewest payload bytes each code needs; shorter commands are dropped.
int layoutLength(int code) {
  switch (code) {
    case CODEClear: return 1;
    case CODELine:
    case CODEArea: return 6;
    case CODESetPixel: return 4;
    case CODEPutChar: return 2;
    case CODEPutString: return 1;
    case CODESetString: return 3;
    case CODESetPos: return 3;
    case CODEImage: return 4;
    default: return 1;
  }
}

// The text of a command, from byte `from` up to its NUL or the end of the
// payload, whichever comes first.
void textOf(const BYTE* mes, int len, int from, char* out, int room) {
  int n = 0;
  for (int i = from; i < len && mes[i] != 0 && n < room - 1; i++) out[n++] = static_cast<char>(mes[i]);
  out[n] = '\0';
}

// One picture pixel as a square: (skip + 1) wide in depths 0 and 2.
void colourSquare(KibConsole* k, int row, int col, int size, int r, int g, int b) {
  for (int jr = 0; jr < size; jr++)
    for (int jc = 0; jc < size; jc++) k->LCD_SetColorPixel(row + jr, col + jc, r, g, b);
}

void greySquare(KibConsole* k, int row, int col, int size, int v) {
  for (int jr = 0; jr < size; jr++)
    for (int jc = 0; jc < size; jc++) k->LCD_SetPixel(row + jr, col + jc, v);
}

}  // namespace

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
  switch (depth) {
    case 0:
      for (int i = 0; i + 2 < n; i += 3) {
        colourSquare(k, srow, scol + pcnt, skip + 1, d[i], d[i + 1], d[i + 2]);
        pcnt += skip + 1;
      }
      break;
    case 1:
      for (int i = 0; i + 2 < n; i += 3) {
        const int b0 = d[i], b1 = d[i + 1], b2 = d[i + 2];
        const int ar = b0 & 0xF0, ag = (b0 & 0x0F) << 4, ab = b1 & 0xF0;
        const int br = (b1 & 0x0F) << 4, bg = b2 & 0xF0, bb = (b2 & 0x0F) << 4;
        if (!pairSquares) {
          k->LCD_SetColorPixel(srow, scol + pcnt, ar, ag, ab);
          k->LCD_SetColorPixel(srow, scol + pcnt + 1, br, bg, bb);
          pcnt += 2;
        } else {
          for (int jr = 0; jr < 2; jr++) {
            k->LCD_SetColorPixel(srow + jr, scol + pcnt, ar, ag, ab);
            k->LCD_SetColorPixel(srow + jr, scol + pcnt + 1, ar, ag, ab);
            k->LCD_SetColorPixel(srow + jr, scol + pcnt + 2, br, bg, bb);
            k->LCD_SetColorPixel(srow + jr, scol + pcnt + 3, br, bg, bb);
          }
          pcnt += 4;
        }
      }
      break;
    case 2:
      for (int i = 0; i < n; i++) {
        greySquare(k, srow, scol + pcnt, skip + 1, d[i]);
        pcnt += skip + 1;
      }
      break;
    case 3:
      for (int i = 0; i < n; i++) {
        const int g1 = d[i] & 0xF0, g2 = (d[i] & 0x0F) << 4;
        if (!pairSquares) {
          k->LCD_SetPixel(srow, scol + pcnt, g1);
          k->LCD_SetPixel(srow, scol + pcnt + 1, g2);
          pcnt += 2;
        } else {
          for (int jr = 0; jr < 2; jr++) {
            k->LCD_SetPixel(srow + jr, scol + pcnt, g1);
            k->LCD_SetPixel(srow + jr, scol + pcnt + 1, g1);
            k->LCD_SetPixel(srow + jr, scol + pcnt + 2, g2);
            k->LCD_SetPixel(srow + jr, scol + pcnt + 3, g2);
          }
          pcnt += 4;
        }
      }
      break;
  }
}

void apply_display_command(KibConsole* k, const BYTE* mes, int len) {
  if (len < 1) return;
  const int code = mes[0];
  if (len < layoutLength(code)) return;
  char text[64];  // a radio payload holds at most 50 bytes
  switch (code) {
    case CODEClear:
      k->LCD_Clear();
      break;
    case CODELine:  // drawn as a filled rectangle, like the network monitor
    case CODEArea:
      k->LCD_Area(mes[1], mes[2], mes[3], mes[4], mes[5]);
      break;
    case CODESetPixel:
      k->LCD_SetPixel(mes[1], mes[2], mes[3]);
      break;
    case CODEPutChar:
      k->LCD_PutChar(static_cast<char>(mes[1]));
      break;
    case CODEPutString:
      textOf(mes, len, 1, text, sizeof text);
      k->LCD_PutString(text);
      break;
    case CODESetString:
      textOf(mes, len, 3, text, sizeof text);
      k->LCD_SetString(mes[1], mes[2], text);
      break;
    case CODESetPos:
      k->LCD_SetPos(mes[1], mes[2]);
      break;
    case CODEImage:
      draw_picture_piece(k, mes, len);
      break;
    default:  // invert pixel, menu, key pressed, position and unknown codes
      break;
  }
}
