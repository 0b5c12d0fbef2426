// The robot console panel as the monitors use it: the panel window together
// with the controller's display (LCD_), key (KEY_) and beeper calls.
#ifndef KIBCONSOLE_H
#define KIBCONSOLE_H

#include "console.h"
#include "vantix_types.h"

// The number the next panel made with KibConsole() receives.
extern int next_cid;

// What a text write asks to be redrawn: Vigilon redraws the panel's own window,
// Telemast every shown window. Each program's main chooses once, before it
// makes its panels.
enum PanelRedrawScope { RedrawOwnWindow, RedrawAllWindows };
void kib_set_redraw_scope(PanelRedrawScope scope);
PanelRedrawScope kib_redraw_scope();

class KibConsole : public Console {
 public:
  KibConsole();
  explicit KibConsole(int id);

  int id();
  void show();
  int AU_Beep();

  int LCD_SetPos(int row, int col);
  int LCD_GetPos(int* row, int* col);
  int LCD_Clear();
  int LCD_PutChar(char ch);
  int LCD_Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  int LCD_PutString(const char* s);
  int LCD_SetChar(int row, int col, char ch);
  int LCD_SetString(int row, int col, const char* s);
  int LCD_PutGraphics(BYTE (*img)[imagecolumns]);
  int LCD_PutGraphic(image* img);
  int LCD_PutColorGraphics(BYTE (*img)[imagecolumns][3]);
  int LCD_PutColorGraphic(colimage* img);
  int LCD_SetPixel(int row, int col, int v);
  int LCD_SetColorPixel(int row, int col, int r, int g, int b);
  int LCD_Menu(const char* l1, const char* l2, const char* l3, const char* l4);
  int LCD_MenuI(int key, const char* label);
  int LCD_Line(int x1, int y1, int x2, int y2, int v);
  int LCD_Area(int x1, int y1, int x2, int y2, int v);

  int KEY_Read();
  int KEY_Get();
  int KEY_Wait(int key);
  int KEY_GetBuf(char* buf);

 private:
  void requestRedraw();
};

#endif
