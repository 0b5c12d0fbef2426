#include "transfer.h"

#include <sys/stat.h>

#include "console_keys.h"
#include "interrupt.h"

long progress_percent(int64_t sent, int64_t size) {
  if (size <= 0 || sent >= size) return 100;
  if (sent <= 0) return 0;
  // sent < size, and a file is far below 2^56 bytes, so sent * 100 fits.
  return (long)(sent * 100 / size);
}

int send_stream(FILE *in, const char *name, int64_t size, SerialPort *port, FILE *out,
                int64_t *sent) {
  long shown = -1;
  *sent = 0;
  int c;
  while ((c = fgetc(in)) != EOF) {
    int r = serial_write_byte(port, (unsigned char)c);
    if (r == SERIAL_INTERRUPTED) {
      fprintf(out, "\n");
      return TRANSFER_INTERRUPTED;
    }
    if (r) return 1;
    ++*sent;
    long percent = progress_percent(*sent, size);
    if (percent != shown) {
      fprintf(out, "Starting download: %ld%%\r", percent);
      shown = percent;
    }
  }
  if (ferror(in)) {
    fprintf(out, "\n");
    fprintf(stderr, "Could not read file %s\n", name);
    return 1;
  }
  fprintf(out, "\n");
  return 0;
}

int receive_stream(SerialPort *port, FILE *file, const char *name, bool null_mode,
                   int (*key_pressed)(), FILE *out, long *count) {
  *count = 0;
  while (!interrupted() && !key_pressed()) {
    unsigned char byte;
    int r = serial_read_byte(port, &byte);
    if (r < 0) {
      fprintf(out, "\n");
      return 1;
    }
    if (r == 0) continue;  // time-out: look for a key again
    if (null_mode && byte == 0) {
      fprintf(out, "\nEOF detected, closing file...\n");
      break;
    }
    if (fputc(byte, file) == EOF) {
      fprintf(out, "\n");
      fprintf(stderr, "Could not write file %s\n", name);
      return 1;
    }
    ++*count;
    fprintf(out, "Starting upload: %ld Bytes\r", *count);
  }
  fprintf(out, "\n");
  return interrupted() ? TRANSFER_INTERRUPTED : 0;
}

int download(const std::string &file_name, SerialPort *port) {
  const char *name = file_name.c_str();
  FILE *in = fopen(name, "rb");
  if (!in) {
    fprintf(stderr, "Could not open file %s\n", name);
    return 1;
  }
  struct stat st;
  if (fstat(fileno(in), &st) < 0 || !S_ISREG(st.st_mode)) {
    fclose(in);
    fprintf(stderr, "Could not determine size of file %s\n", name);
    return 1;
  }
  int64_t sent = 0;
  int result = send_stream(in, name, (int64_t)st.st_size, port, stdout, &sent);
  fclose(in);
  // Closing a port whose peer holds CTS off would drop the queued rest
  // after a while; the run succeeds only once it has gone out.
  if (result == 0) result = serial_drain(port);
  if (result == 0) return 0;
  // A download that ends early drops what the driver still holds, which
  // would otherwise go out after the port's settings are put back; those
  // bytes never reach the controller and do not count as sent.
  sent -= serial_discard_output(port);
  if (sent < 0) sent = 0;
  if (result == TRANSFER_INTERRUPTED || result == SERIAL_INTERRUPTED) {
    fprintf(stderr, "Download interrupted after %lld of %lld Bytes\n", (long long)sent,
            (long long)st.st_size);
    return 1;
  }
  return result;
}

int upload(const std::string &file_name, SerialPort *port, bool null_mode) {
  const char *name = file_name.c_str();
  if (set_read_timeout(port, 1)) return 1;
  FILE *file = fopen(name, "wb");
  if (!file) {
    fprintf(stderr, "Could not open file %s\n", name);
    return 1;
  }
  printf("Press key to stop upload.\n");
  printf("Starting upload: 0 Bytes\r");
  key_input_begin();
  long count = 0;
  int result = receive_stream(port, file, name, null_mode, key_pressed, stdout, &count);
  key_input_end();
  // A received byte that could not be written out makes the run a failure.
  // An interrupt while the file is closed still counts as one.
  if (fclose(file) != 0 && result != 1) {
    fprintf(stderr, "Could not write file %s\n", name);
    result = 1;
  } else if (result == TRANSFER_INTERRUPTED || (result == 0 && interrupted())) {
    fprintf(stderr, "Upload interrupted: %ld Bytes stored in %s\n", count, name);
    result = 1;
  }
  return result;
}
