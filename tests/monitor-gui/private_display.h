// A private X server for one test process. Tests that run in parallel on one
// shared display would click into and read back each other's windows; each of
// these gets a display of its own instead.
#ifndef VX_TEST_PRIVATE_DISPLAY_H
#define VX_TEST_PRIVATE_DISPLAY_H

// Starts Xvfb on a free display number (the server picks it) and points
// DISPLAY at it; the server ends with the process. Returns false when no
// server could be started. Call before the toolkit opens the display.
bool startPrivateDisplay();

#endif
