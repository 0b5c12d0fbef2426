/*
 * Implements the controller's display and key calls on one panel. Text calls edit DualMode's
 * textLines and cursor, and pixel calls write lcdPixels; each sets a dirty flag that draw()
 * checks. requestRedraw follows one global scope: either every window repaints or only this
 * panel's display area. Key calls take the code from keypress, and the waiting forms spin Fl::wait
 * until a code is there.
 */
#include "kibconsole.h"

#include <cstdarg>
#include <cstdio>

#include <FL/Fl.H>

// Numbers default-constructed panels 0, 1, 2 and so on, one per construction.
int next_cid = 0;

namespace {
PanelRedrawScope g_scope = RedrawOwnWindow;
}

void kib_set_redraw_scope(PanelRedrawScope scope) { g_scope = scope; }
PanelRedrawScope kib_redraw_scope() { return g_scope; }

KibConsole::KibConsole() : Console(next_cid) { next_cid += 1; }

// The number shown is id; id() answers id + 1, which callers of this form rely on.
KibConsole::KibConsole(int id) : Console(id) { console_id = id + 1; }

int KibConsole::id() { return console_id; }

void KibConsole::show() { LCD->show(); }

int KibConsole::AU_Beep() {
  printf("%c", 7);
  return 0;
}

void KibConsole::requestRedraw() {
  // RedrawAllWindows repaints every window; otherwise only the area under the display widget is
  // damaged.
  if (g_scope == RedrawAllWindows)
    Fl::redraw();
  else
    TextGraphics->damageArea();  // nothing else of the panel changed
}

// Row and column are checked separately, and a bad one becomes 0 with result 1, e.g. (3, 20) puts
// the cursor at row 3, column 0.
int KibConsole::LCD_SetPos(int row, int col) {
  int result = 0;
  if (row < 0 || row > 7) {
    row = 0;
    result = 1;
  }
  if (col < 0 || col > 15) {
    col = 0;
    result = 1;
  }
  TextGraphics->cursorCol = col;
  TextGraphics->cursorRow = row;
  TextGraphics->textDirty = true;
  requestRedraw();
  return result;
}

int KibConsole::LCD_GetPos(int* row, int* col) {
  *row = TextGraphics->cursorRow;
  *col = TextGraphics->cursorCol;
  return 0;
}

int KibConsole::LCD_Clear() {
  TextGraphics->clear();
  return 0;
}

int KibConsole::LCD_PutChar(char ch) {
  DualMode* d = TextGraphics;
  switch (ch) {
    // LF moves to a new line, scrolling once past row 6; CR returns to column 0; BEL beeps and
    // moves nothing.
    case 10: d->new_line(); break;
    case 13: d->cursorCol = 0; break;
    case 7: AU_Beep(); break;
    default:
      // cursorCol 16 marks a full row: the wrap happens only when the next printable arrives, so a
      // 16th character never scrolls the text by itself.
      if (d->cursorCol > 15) d->new_line();
      d->textLines[d->cursorRow][d->cursorCol] = ch;
      d->cursorCol += 1;
      break;
  }
  d->showText();
  d->textDirty = true;
  requestRedraw();
  return 0;
}

int KibConsole::LCD_Printf(const char* fmt, ...) {
  // The controller formats into 120 bytes; longer output is cut, never overrun.
  char buf[120];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return LCD_PutString(buf);
}

int KibConsole::LCD_PutString(const char* s) {
  // Each character is shown and redrawn on its own through LCD_PutChar.
  for (; *s; s++) LCD_PutChar(*s);
  TextGraphics->textDirty = true;
  return 0;
}

int KibConsole::LCD_SetChar(int row, int col, char ch) {
  // Outside the text layer nothing is written.
  if (row < 0 || row > 7 || col < 0 || col > 15) return 1;
  // Writes in place without moving the cursor or requesting a redraw; control bytes are stored as
  // they are.
  TextGraphics->textLines[row][col] = ch;
  TextGraphics->showText();
  TextGraphics->textDirty = true;
  return 0;
}

int KibConsole::LCD_SetString(int row, int col, const char* s) {
  int savedRow, savedCol;
  // The cursor is saved and put back, so the string lands at (row, col) while later PutChar calls
  // continue where the caller was; out-of-range positions are clamped by LCD_SetPos.
  LCD_GetPos(&savedRow, &savedCol);
  LCD_SetPos(row, col);
  LCD_PutString(s);
  LCD_SetPos(savedRow, savedCol);
  return 0;
}

int KibConsole::LCD_PutGraphics(BYTE (*img)[imagecolumns]) {
  // The picture carries a one-pixel border, so picture pixel (r + 1, c + 1) lands in layer pixel
  // (r, c).
  for (int r = 0; r < CAMERA_ROWS; r++)
    for (int c = 0; c < CAMERA_COLS; c++) LCD_SetPixel(r, c, img[r + 1][c + 1]);
  TextGraphics->graphicsDirty = true;
  TextGraphics->redraw();
  return 0;
}

int KibConsole::LCD_PutGraphic(image* img) { return LCD_PutGraphics(*img); }

int KibConsole::LCD_PutColorGraphics(BYTE (*img)[imagecolumns][3]) {
  for (int r = 0; r < CAMERA_ROWS; r++)
    for (int c = 0; c < CAMERA_COLS; c++)
      LCD_SetColorPixel(r, c, img[r + 1][c + 1][0], img[r + 1][c + 1][1], img[r + 1][c + 1][2]);
  TextGraphics->graphicsDirty = true;
  TextGraphics->redraw();
  return 0;
}

int KibConsole::LCD_PutColorGraphic(colimage* img) { return LCD_PutColorGraphics(*img); }

int KibConsole::LCD_SetPixel(int row, int col, int v) {
  return LCD_SetColorPixel(row, col, v, v, v);
}

int KibConsole::LCD_SetColorPixel(int row, int col, int r, int g, int b) {
  // A write outside 64 x 128 prints a message and returns 1; each channel keeps only its low 8
  // bits, so 300 is stored as 44.
  if (row < 0 || row >= LCD_PIXEL_ROWS || col < 0 || col >= LCD_PIXEL_COLS) {
    printf("Error pixel index %d %d\n", row, col);
    return 1;
  }
  unsigned char* px = TextGraphics->lcdPixels[row][col];
  px[0] = static_cast<unsigned char>(r & 0xFF);
  px[1] = static_cast<unsigned char>(g & 0xFF);
  px[2] = static_cast<unsigned char>(b & 0xFF);
  TextGraphics->graphicsDirty = true;
  return 0;
}

int KibConsole::LCD_Menu(const char* l1, const char* l2, const char* l3, const char* l4) {
  LCD_MenuI(1, l1);
  LCD_MenuI(2, l2);
  LCD_MenuI(3, l3);
  LCD_MenuI(4, l4);
  return 0;
}

int KibConsole::LCD_MenuI(int key, const char* label) {
  if (key < 1 || key > 4) {
    printf("LCDMenu error key %d\n", key);
    return 1;
  }
  // An empty label leaves the slot as it is; otherwise four spaces first blank the slot of key,
  // e.g. columns 8 to 11 for key 3.
  if (label[0] != '\0') {
    LCD_SetString(7, 4 * key - 4, "    ");
    LCD_SetString(7, 4 * key - 4, label);
  }
  return 0;
}

namespace {
bool inPixelRange(int x, int y) {
  return x >= 0 && x < LCD_PIXEL_COLS && y >= 0 && y < LCD_PIXEL_ROWS;
}
}  // namespace

int KibConsole::LCD_Line(int x1, int y1, int x2, int y2, int v) {
  // x is the column and y the row; if either end lies outside, nothing is drawn and -1 is
  // returned.
  if (!inPixelRange(x1, y1) || !inPixelRange(x2, y2)) return -1;
  int x = x1, y = y1, e = 0;
  int dx = x2 - x1, sx = dx < 0 ? -1 : 1;
  int dy = y2 - y1, sy = dy < 0 ? -1 : 1;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  // The minor coordinate lags behind; the end point is set on its own below.
  if (dx < dy) {
    for (int i = 0; i <= dy; i++) {
      LCD_SetPixel(y, x, v);
      y += sy;
      e += dx;
      if (e > dy) {
        x += sx;
        e -= dy;
      }
    }
  } else {
    // For (0,0) to (3,1): dx 3, dy 1, e runs 1, 2, 3 and never exceeds 3, so the loop sets (0,0)
    // to (3,0) and the end (3,1) comes from the final call.
    for (int i = 0; i <= dx; i++) {
      LCD_SetPixel(y, x, v);
      x += sx;
      e += dy;
      if (e > dx) {
        y += sy;
        e -= dx;
      }
    }
  }
  LCD_SetPixel(y2, x2, v);
  return 0;
}

int KibConsole::LCD_Area(int x1, int y1, int x2, int y2, int v) {
  // The loops run upward only, so corners given with x2 < x1 or y2 < y1 draw nothing.
  if (!inPixelRange(x1, y1) || !inPixelRange(x2, y2)) return -1;
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++) LCD_SetPixel(y, x, v);
  return 0;
}

// Returns the pending code and clears it in one atomic step.
int KibConsole::KEY_Read() { return keypress.exchange(0); }

int KibConsole::KEY_Get() {
  while (keypress.load() == 0) Fl::wait();
  return KEY_Read();
}

int KibConsole::KEY_Wait(int key) {
  if (key == 0) return KEY_Get();
  while (keypress.load() != key) Fl::wait();
  return KEY_Read();
}

int KibConsole::KEY_GetBuf(char* buf) {
  int code = KEY_Get();
  *buf = static_cast<char>(code);
  // Every panel key code is below 0x80, so the signed return equals the code, e.g. 64 for KeyBlue.
  return static_cast<signed char>(code);
}
