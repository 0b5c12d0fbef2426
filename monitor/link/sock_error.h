// The fixed English texts of the socket errors, printed on standard output
// right after a socket call failed so that the console shows why.
#ifndef SOCK_ERROR_H
#define SOCK_ERROR_H

// Prints the text of the calling thread's last socket error as one line and
// returns 0; with no pending error prints nothing and returns 1.
int SocketError();

// The text for one error code; "Unknown Error" for a code without one, and
// nullptr for 0.
const char* socketErrorText(int code);

#endif
