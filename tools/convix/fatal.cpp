#include "fatal.h"

#include "outfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Indexed by ConvixError; the texts are what users and scripts match on.
const char* const kTexts[CVX_ERROR_COUNT] = {
    "",
    "Unexpected end of file",
    "Could not read from source file",
    "S-record format mismatch",
    "Hexadecimal digit expected",
    "S-record checksum mismatch",
    "Could not open source file",
    "Unsupported Binary type",
    "CRC error in header of sourcefile!",
    "CRC error in sourcefile!",
    "Not enough memory for destination buffer",
    "Not enough memory for decompress buffer",
    "Not enough memory for working buffer",
    "Error while decompressing data",
    "Header record (S0) expected",
    "Unexpected S-record type",
    "Continuous address values expected",
    "S-record file contains no data",
    "Could not create destination file",
    "Not enough memory to compress buffer",
    "Could not write to destination file",
    "Wrong number of arguments",
    "Unsupported file type",
    "Unsupported file type for boot file",
    "Unsupported file type for vantix file",
    "the source files are no valid vantix files",
    "File could not be read completely",
    "File could not be saved completely",
};

std::string g_detail;

}  // namespace

void set_error_detail(const char* detail) { g_detail = detail; }

const char* convix_error_text(int code) {
  if (code <= CVX_OK || code >= CVX_ERROR_COUNT) return "Internal error";
  return kTexts[code];
}

void fatal_error(const char* message) {
  // Never into an image on standard output: a reader of the image would
  // take the line for data, and a file would get it over its head.
  FILE* to = progress_stream();
  std::fprintf(to, "Error: %s%s\n", message, g_detail.c_str());
  std::fflush(to);
  std::exit(1);
}
