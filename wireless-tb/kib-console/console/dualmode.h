// The display widget of one robot console panel: a text layer of 8 rows by 16
// characters (row 7 is the menu line) over a 128 x 64 RGB pixel layer.
#ifndef DUALMODE_H
#define DUALMODE_H

#include <FL/Fl_Output.H>

class DualMode : public Fl_Output {
 public:
  enum { kRows = 8, kCols = 16, kPixRows = 64, kPixCols = 128 };
  // The clear colour of the pixel layer.
  enum { kClearRed = 130, kClearGreen = 210, kClearBlue = 100 };

  bool graphicsDirty;  // a pixel was written since the last clear(): draw() paints the picture
  bool textDirty;      // draw() draws the text layer
  bool zoom;           // true: the camera area (rows 0-59, columns 0-79) doubled
  int cursorCol;       // 0-16; 16: the row is full, the next printable wraps first
  int cursorRow;       // 0-7
  char textLines[kRows][kCols + 1];  // 8 lines of 16 bytes, LF-separated, NUL at the end
  unsigned char lcdPixels[kPixRows][kPixCols][3];
  unsigned char screenPixels[256 * 128 * 3];  // the scaled picture handed to fl_draw_image

  DualMode(int x, int y, int w, int h);
  ~DualMode() override;

  void clear();
  void new_line();
  void clearGraph();
  void draw() override;

  // Marks the window's area under this widget for drawing again: board
  // picture, pixel picture and text, in that order. The rest of the window
  // stays as it is.
  void damageArea();
  // Hands textLines to the toolkit (raw robot bytes become one cell each).
  void showText();

  // The text size the widget draws with: the largest at which 8 rows and 16
  // columns of the fixed font fit inside the widget.
  static int fittingTextSize(int w, int h);
};

#endif
