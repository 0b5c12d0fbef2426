// SIGINT, SIGTERM and SIGHUP while ferrix holds the port (its set-up and
// the transfer) end the run cleanly instead of killing ferrix: every byte
// received so far reaches the file, and the terminal and the port get their
// settings back. The handler only sets a flag and writes a byte into a pipe
// that every wait polls beside the port, so a signal that lands just before
// a wait still ends it; calls that block elsewhere (standard output into a
// full pipe) are cut short as the handler is installed without SA_RESTART.
#ifndef FERRIX_INTERRUPT_H
#define FERRIX_INTERRUPT_H

void interrupt_begin();
void interrupt_end();

// True once one of the signals arrived since interrupt_begin.
bool interrupted();

// Readable once the run is interrupted; -1 between interrupt_end and
// interrupt_begin.
int interrupt_fd();

#endif
