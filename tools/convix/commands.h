// Convix's commands: one per run, chosen by the command line.
#ifndef CONVIX_COMMANDS_H
#define CONVIX_COMMANDS_H

#include "imagefile.h"

// Each returns 0 or the fatal code of its failure.
int binary_to_srec(const char* src, const char* dst);
int srec_to_binary(const char* src, const char* dst);
int compress_to_srec(const char* src, const char* dst);
int compress_to_binary(const char* src, const char* dst);
int inject_name_srec(const char* file, const char* name);
int inject_name_binary(const char* file, const char* name);
enum ImageFormat { FORMAT_SREC, FORMAT_BINARY };
int build_selfextracting_image(const char* boot, const char* os, const char* dst,
                               ImageFormat format);
int show_file_info(const char* file);

// Checks the boot and operating-system images for -xs/-xb and combines them
// into one image with the boot image's addresses (the name is left to the
// caller). Returns 0, CVX_NOT_VANTIX or a memory failure.
int combine_selfextracting(ImageFile* boot, ImageFile* os, const char* os_path,
                           ImageFile* combined);

// The command line: runs one command and returns its result code; with no
// or too many arguments prints the usage text and returns -1.
int convix_run(int argc, char** argv);

#endif
