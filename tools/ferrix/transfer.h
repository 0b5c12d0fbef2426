// Download (file to controller) and upload (controller to file), one byte
// per serial call. Each returns 0 for a completed transfer, nonzero after
// printing its message on standard error.
#ifndef FERRIX_TRANSFER_H
#define FERRIX_TRANSFER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "serial.h"

// Percent of size that sent bytes make: 64-bit, never divides by zero,
// never above 100 (a file that grows while it is sent).
long progress_percent(int64_t sent, int64_t size);

// What send_stream and receive_stream return when the transfer was
// interrupted (interrupt.h); nothing is printed on standard error then.
enum { TRANSFER_INTERRUPTED = 2 };

// Sends every byte of in to the port, with a progress line on out whenever
// the percentage changes. name is for messages. *sent gets the bytes sent.
int send_stream(FILE *in, const char *name, int64_t size, SerialPort *port, FILE *out,
                int64_t *sent);

// Stores every byte from the port in file until key_pressed() reports a key,
// in null mode a zero byte arrives (not stored), or the transfer is
// interrupted. *count gets the bytes stored.
int receive_stream(SerialPort *port, FILE *file, const char *name, bool null_mode,
                   int (*key_pressed)(), FILE *out, long *count);

// Both leave the port open: the caller closes it whatever the result. The
// caller also holds the interrupt handling (interrupt_begin) around them; a
// transfer interrupted before it began ends at once, with its message.
int download(const std::string &file_name, SerialPort *port);
int upload(const std::string &file_name, SerialPort *port, bool null_mode);

#endif
