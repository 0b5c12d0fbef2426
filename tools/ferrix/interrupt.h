// SIGINT, SIGTERM and SIGHUP during a transfer end it cleanly instead of
// killing ferrix: every byte received so far reaches the file, and the
// terminal and the port get their settings back. The signals are held back
// while a transfer runs and let through only inside its waits (ppoll with
// interrupt_wait_mask), so a signal can never slip in between a check and
// a wait that would then block on.
#ifndef FERRIX_INTERRUPT_H
#define FERRIX_INTERRUPT_H

#include <csignal>

void interrupt_begin();
void interrupt_end();

// True once one of the signals arrived since interrupt_begin.
bool interrupted();

// The mask for ppoll inside a transfer; nullptr (keep the mask) outside.
const sigset_t *interrupt_wait_mask();

#endif
