// Resource checks of a loaded HDT: TPU, latch and PortE channels of every
// device, checked for valid numbers, known addresses and double use.
#ifndef TABLINT_CHECK_H
#define TABLINT_CHECK_H

#include <cstdio>

#include "hdt.h"

// Prints one line per finding, the counts and, with summary, the table of
// channel owners. The findings never change the program's exit code.
void check_hdt(const HdtDirectory& dir, const LoadInfo& info, const HdtImage& image, bool verbose,
               bool summary, FILE* out);

#endif
