// Key presses on the console that end an upload. With a terminal on
// standard input a key is one keystroke, taken without echo; with no
// terminal any readable byte is a key, and end of input never is.
#ifndef FERRIX_CONSOLE_KEYS_H
#define FERRIX_CONSOLE_KEYS_H

// Puts the terminal (if any) into single-key mode; it is restored by
// key_input_end, at exit and on SIGQUIT.
void key_input_begin();
void key_input_end();

// 1 when a key press was waiting; it has been taken (consumed).
int key_pressed();

#endif
