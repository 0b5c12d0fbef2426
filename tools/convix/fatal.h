// Convix's one way of failing, and the result codes that lead to it.
//
// Every routine below the command line returns 0 for success or one of these
// codes, so that the readers and the codec can also run inside tests and
// fuzzers; only main turns a code into the single fatal line and exit code 1.
#ifndef CONVIX_FATAL_H
#define CONVIX_FATAL_H

enum ConvixError {
  CVX_OK = 0,
  CVX_UNEXPECTED_EOF,
  CVX_READ_SOURCE,
  CVX_SREC_FORMAT,
  CVX_HEX_DIGIT,
  CVX_SREC_CHECKSUM,
  CVX_OPEN_SOURCE,
  CVX_BINARY_TYPE,
  CVX_HEADER_CRC,
  CVX_DATA_CRC,
  CVX_MEM_DESTINATION,
  CVX_MEM_DECOMPRESS,
  CVX_MEM_WORKING,
  CVX_DECOMPRESS,
  CVX_HEADER_S0,
  CVX_SREC_TYPE,
  CVX_ADDRESS_GAP,
  CVX_NO_DATA,
  CVX_CREATE_DESTINATION,
  CVX_MEM_COMPRESS,
  CVX_WRITE_DESTINATION,
  CVX_WRONG_ARGUMENTS,
  CVX_FILE_TYPE,
  CVX_FILE_TYPE_BOOT,
  CVX_FILE_TYPE_VANTIX,
  CVX_NOT_VANTIX,
  CVX_READ_INCOMPLETE,
  CVX_SAVE_INCOMPLETE,
  CVX_ERROR_COUNT
};

// The user's text for a result code.
const char* convix_error_text(int code);

// Adds a clause to the fatal line that may follow, after its text: what the
// user needs to recover, such as where a finished image was kept.
void set_error_detail(const char* detail);

// Prints "Error: <message>" (and the detail, if any) where the progress lines
// go, standard output unless the image itself goes there, and ends Convix
// with exit code 1.
[[noreturn]] void fatal_error(const char* message);

#endif
