// Tests that put text in a toolkit widget load fonts; the font library keeps
// caches for the life of the process, which the leak checker would report.
// Include in exactly one source file of a test program.
#ifndef VX_TEST_FONT_LEAKS_H
#define VX_TEST_FONT_LEAKS_H

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libX11\nleak:libXft\n";
}

#endif
