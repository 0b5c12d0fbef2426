// Text output of the radio library: the controller's display calls, sent to
// standard output on the PC.
#include "lcd_subst.h"

#include <stdarg.h>
#include <stdio.h>

int LCD_Printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vprintf(format, ap);
  va_end(ap);
  return 0;
}

int LCD_PutString(const char* s) {
  if (s) fputs(s, stdout);
  return 0;
}

int LCD_PutChar(int c) {
  putchar((unsigned char)c);
  return 0;
}
