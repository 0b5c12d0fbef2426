// The window floor's services to the floors below it: the display lock and
// the message log for the robots' workers, the log for the link's status
// lines. Installed once, before the first robot is made; the main window
// does it when it is made, and so may a test that runs workers without one.
#ifndef VIGILON_WINDOW_HOOKS_H
#define VIGILON_WINDOW_HOOKS_H

void installWindowHooks();

#endif
