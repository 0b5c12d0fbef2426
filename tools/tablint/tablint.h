// The steps of one Tablint run after the command line: load the file, accept
// it as an HDT, list it and check it.
#ifndef TABLINT_TABLINT_H
#define TABLINT_TABLINT_H

#include <cstdint>
#include <cstdio>

struct TablintOptions {
  bool verbose;  // -v
  bool list;     // -l
  bool summary;  // -s
};

// Runs the steps on an open S-record stream of file_size bytes, writing every
// line to out. Returns the exit code: 1 after a fatal message, else 0.
int tablint_run(FILE* stream, uint64_t file_size, const char* file_name,
                const TablintOptions& options, FILE* out);

#endif
