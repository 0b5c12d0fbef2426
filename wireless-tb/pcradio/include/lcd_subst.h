// The radio library's text output. On the controller it goes to the robot's
// display; on the PC to standard output. Plain free functions: the console
// panel's members of the same names are unrelated.
#ifndef PCRADIO_LCD_SUBST_H
#define PCRADIO_LCD_SUBST_H

int LCD_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int LCD_PutString(const char* s);
int LCD_PutChar(int c);

#endif
