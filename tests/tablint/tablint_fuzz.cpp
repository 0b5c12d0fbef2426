// Fuzz target: arbitrary file contents through load, listing and checks with
// every option on.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tablint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = fopen("/dev/null", "w");
  if (size == 0) return 0;  // fmemopen wants at least one byte; the empty file is a unit case
  FILE* in = fmemopen((void*)data, size, "r");
  if (!in) return 0;
  TablintOptions options = {true, true, true};
  tablint_run(in, size, "fuzz.hex", options, sink);
  fclose(in);
  return 0;
}
