#include "commands.h"

#include "fatal.h"
#include "lzrw3a.h"
#include "outfile.h"
#include "srecord.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

const char kUsage[] =
    "Convix 2.0\n"
    "S-record <-> binary HEX file converter/compressor\n"
    "\n"
    "Usage: Convix <HEX file> [<destination file>]\n"
    "         convert [compressed] S-record to uncompressed binary format\n"
    "       Convix <BIN file> [<destination file>]\n"
    "         convert [compressed] binary to uncompressed S-record format\n"
    "       Convix -cs <BIN/HEX file> [<destination file>]\n"
    "         convert source file to compressed S-Record format\n"
    "       Convix -cb <BIN/HEX file> [<destination file>]\n"
    "         convert source file to compressed binary format\n"
    "       Convix -i <BIN/HEX file> <new name>\n"
    "         inject a new name into source file\n"
    "       Convix -xs <boot file> <vantix file> [<destination file>]\n"
    "         build selfextracting Vantix image in S-record format\n"
    "       Convix -xb <boot file> <vantix file> [<destination file>]\n"
    "         build selfextracting Vantix image in binary format\n"
    "       Convix -v <BIN/HEX file>\n"
    "         show information about the file format\n";

// Self-extracting images: both inputs carry 00 00 04 00 at offset 4, and the
// four bytes at 964 are free (zero) in the boot image and set in the
// operating system's, which hands them over to the boot image.
constexpr uint32_t kVantixMinSize = 968;
constexpr uint32_t kVantixMarkAt = 4;
constexpr uint8_t kVantixMark[4] = {0x00, 0x00, 0x04, 0x00};
constexpr uint32_t kVantixPatchAt = 964;
constexpr uint32_t kVantixPatchLen = 4;

// Reads an image by the kind its first byte names. `unsupported` is the code
// for a file of neither kind; *was_binary tells whether it was a binary
// image file.
int read_any_image(const char* path, ImageFile* image, uint32_t* compressed_size, int unsupported,
                   bool* was_binary = nullptr) {
  uint8_t kind[2];
  int rc = peek_file_type(path, kind);
  if (rc != CVX_OK) return rc;
  if (was_binary) *was_binary = kind[0] == FILE_KIND_BINARY;
  if (kind[0] == FILE_KIND_BINARY) return read_binary_image(path, image, compressed_size);
  if (kind[0] == FILE_KIND_SREC) return read_srec_image(path, image, compressed_size);
  return unsupported;
}

bool is_vantix_image(const ImageFile& image) {
  return image.size >= kVantixMinSize &&
         std::memcmp(image.data + kVantixMarkAt, kVantixMark, 4) == 0;
}

bool patch_bytes_zero(const ImageFile& image) {
  for (uint32_t i = 0; i < kVantixPatchLen; ++i)
    if (image.data[kVantixPatchAt + i] != 0) return false;
  return true;
}

// The size of an open file, or -1.
long file_size(FILE* f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long>(st.st_size);
}

// Reads the rest of an open file, from `here` to the size found when it was
// opened: exactly that many bytes must arrive.
int read_rest(FILE* f, long size, long here, uint8_t** out) {
  if (size < 0 || here < 0 || here > size) return CVX_READ_INCOMPLETE;
  size_t rest = static_cast<size_t>(size - here);
  uint8_t* buf = image_alloc(rest);
  if (!buf) return CVX_MEM_DESTINATION;
  if (fread(buf, 1, rest, f) != rest) {
    free(buf);
    return CVX_READ_INCOMPLETE;
  }
  *out = buf;
  return CVX_OK;
}

// Writes the kept rest of a renamed file and completes it.
int write_rest(OutFile* out, const uint8_t* rest, long rest_len) {
  size_t n = static_cast<size_t>(rest_len);
  if (fwrite(rest, 1, n, out->begin()) != n) return CVX_SAVE_INCOMPLETE;
  return out->commit();
}

}  // namespace

/* ---------------------------------------------------------------------------
 * Conversions
 * ------------------------------------------------------------------------ */

int binary_to_srec(const char* src, const char* dst) {
  ImageFile image;
  uint32_t compressed = 0;
  int rc = read_binary_image(src, &image, &compressed);
  return rc != CVX_OK ? rc : write_srec_image(dst, &image, false);
}

int srec_to_binary(const char* src, const char* dst) {
  ImageFile image;
  uint32_t compressed = 0;
  int rc = read_srec_image(src, &image, &compressed);
  return rc != CVX_OK ? rc : write_binary_image(dst, &image, false);
}

int compress_to_srec(const char* src, const char* dst) {
  ImageFile image;
  uint32_t compressed = 0;
  int rc = read_any_image(src, &image, &compressed, CVX_FILE_TYPE);
  return rc != CVX_OK ? rc : write_srec_image(dst, &image, true);
}

int compress_to_binary(const char* src, const char* dst) {
  ImageFile image;
  uint32_t compressed = 0;
  int rc = read_any_image(src, &image, &compressed, CVX_FILE_TYPE);
  return rc != CVX_OK ? rc : write_binary_image(dst, &image, true);
}

/* ---------------------------------------------------------------------------
 * Name injection
 * ------------------------------------------------------------------------ */

int inject_name_srec(const char* file, const char* name) {
  FILE* f = fopen(file, "rb");
  if (!f) return CVX_OPEN_SOURCE;
  long size = file_size(f);
  fprintf(progress_stream(), "Inject new name %s into S-record file %s\n", name, file);
  SRecord record;
  int rc = read_srecord(&record, f);
  if (rc == CVX_OK && record.type != '0') rc = CVX_HEADER_S0;
  // The record reader stops after 99 characters; skip what is left of a
  // longer header line through its line feed, so that no piece of the old
  // line survives behind the new one.
  long here = ftell(f);
  if (rc == CVX_OK && here > 0 && fseek(f, here - 1, SEEK_SET) == 0) {
    int c = getc(f);
    while (c != '\n' && c != EOF) c = getc(f);
    here = ftell(f);
  }
  uint8_t* rest = nullptr;
  if (rc == CVX_OK) rc = read_rest(f, size, here, &rest);
  fclose(f);
  if (rc != CVX_OK) return rc;

  size_t name_len = strlen(name);
  unsigned s0_len = name_len < SREC_NAME_MAX ? static_cast<unsigned>(name_len) : SREC_NAME_MAX;
  OutFile out;
  rc = out.create(file);
  if (rc == CVX_OK)
    rc = write_srecord('0', s0_len, 0, reinterpret_cast<const uint8_t*>(name), out.begin());
  if (rc == CVX_OK) rc = write_rest(&out, rest, size - here);
  free(rest);
  return rc;
}

int inject_name_binary(const char* file, const char* name) {
  FILE* f = fopen(file, "rb");
  if (!f) return CVX_OPEN_SOURCE;
  long size = file_size(f);
  fprintf(progress_stream(), "Inject new name %s into binary file %s\n", name, file);
  uint8_t old_header[3 + IMAGE_NAME_MAX + 18] = {};
  size_t old_n = 0;
  size_t fields = 0;  // load, size, entry and, in form 1, the expanded size
  int rc = CVX_OK;
  if (fread(old_header, 1, 3, f) != 3) {
    rc = CVX_READ_SOURCE;
  } else if (old_header[0] != FILE_KIND_BINARY || (old_header[1] != '0' && old_header[1] != '1')) {
    rc = CVX_BINARY_TYPE;
  } else {
    old_n = old_header[2];
    fields = old_header[1] == '1' ? 16 : 12;
    if (fread(old_header + 3, 1, old_n + fields + 2, f) != old_n + fields + 2) rc = CVX_READ_SOURCE;
  }
  uint8_t* rest = nullptr;
  long here = ftell(f);
  if (rc == CVX_OK) rc = read_rest(f, size, here, &rest);
  fclose(f);
  if (rc != CVX_OK) return rc;

  // The old header's check value is not tested: the new header gets a
  // fresh one, and the data blocks are carried over as they are.
  size_t new_n = strlen(name);
  if (new_n > IMAGE_NAME_MAX) new_n = IMAGE_NAME_MAX;
  uint8_t header[3 + IMAGE_NAME_MAX + 16];
  header[0] = old_header[0];
  header[1] = old_header[1];
  header[2] = static_cast<uint8_t>(new_n);
  std::memcpy(header + 3, name, new_n);
  std::memcpy(header + 3 + new_n, old_header + 3 + old_n, fields);
  OutFile out;
  rc = out.create(file);
  if (rc == CVX_OK) rc = write_checked_block(header, 3 + new_n + fields, out.begin());
  if (rc == CVX_OK) rc = write_rest(&out, rest, size - here);
  free(rest);
  return rc;
}

/* ---------------------------------------------------------------------------
 * Self-extracting image
 * ------------------------------------------------------------------------ */

int combine_selfextracting(ImageFile* boot, ImageFile* os, const char* os_path,
                           ImageFile* combined) {
  if (!is_vantix_image(*boot) || !is_vantix_image(*os) || !patch_bytes_zero(*boot) ||
      patch_bytes_zero(*os))
    return CVX_NOT_VANTIX;
  std::memcpy(boot->data + kVantixPatchAt, os->data + kVantixPatchAt, kVantixPatchLen);
  fprintf(progress_stream(), "Compress %s\n", os_path);

  uint8_t* stream = image_alloc(uint64_t{os->size} + LZRW3A_DEST_SLACK);
  if (!stream) return CVX_MEM_COMPRESS;
  void* work = malloc(LZRW3A_WORK_SIZE);
  if (!work) {
    free(stream);
    return CVX_MEM_WORKING;
  }
  uint32_t stream_len = 0;
  lzrw3a_compress(work, os->data, os->size, stream, &stream_len);
  free(work);

  // Boot data, the two sizes, the stream: counted in 64 bits, since the sum
  // of two large images passes 32 bits.
  uint64_t total = uint64_t{boot->size} + 8 + stream_len;
  uint8_t* data = total <= UINT32_MAX ? image_alloc(total) : nullptr;
  if (!data) {
    free(stream);
    return CVX_MEM_DESTINATION;
  }
  std::memcpy(data, boot->data, boot->size);
  put_u32_be(data + boot->size, stream_len);
  put_u32_be(data + boot->size + 4, os->size);
  std::memcpy(data + boot->size + 8, stream, stream_len);
  free(stream);
  combined->adopt(data, static_cast<uint32_t>(total));
  combined->load_address = boot->load_address;
  combined->entry_address = boot->entry_address;
  return CVX_OK;
}

int build_selfextracting_image(const char* boot_path, const char* os_path, const char* dst,
                               ImageFormat format) {
  ImageFile boot;
  ImageFile os;
  ImageFile combined;
  uint32_t compressed = 0;
  int rc = read_any_image(boot_path, &boot, &compressed, CVX_FILE_TYPE_BOOT);
  if (rc == CVX_OK) rc = read_any_image(os_path, &os, &compressed, CVX_FILE_TYPE_VANTIX);
  if (rc == CVX_OK) rc = combine_selfextracting(&boot, &os, os_path, &combined);
  if (rc != CVX_OK) return rc;
  boot.release();
  os.release();
  // The image is named after the destination path as typed.
  combined.set_name(dst, strlen(dst));
  return format == FORMAT_SREC ? write_srec_image(dst, &combined, false)
                               : write_binary_image(dst, &combined, false);
}

/* ---------------------------------------------------------------------------
 * File information
 * ------------------------------------------------------------------------ */

int show_file_info(const char* file) {
  ImageFile image;
  uint32_t compressed = 0;
  bool binary = false;
  int rc = read_any_image(file, &image, &compressed, CVX_FILE_TYPE, &binary);
  if (rc != CVX_OK) return rc;
  printf("File information:\n");
  printf("-----------------\n");
  // The name is printed with its length: it has no terminator, and it ends
  // at a zero byte inside it.
  printf("Contained filename: %.*s\n", static_cast<int>(image.name_length),
         reinterpret_cast<const char*>(image.name));
  printf("Filetype: %s %s\n", compressed ? "compressed" : "uncompressed",
         binary ? "binary" : "S-Record");
  if (compressed) printf("Compressed size: %u Bytes\n", compressed);
  printf("Uncompressed size: %u Bytes\n", image.size);
  printf("Load address: 0x%X\n", image.load_address);
  printf("Entry address: 0x%X\n\n", image.entry_address);
  return CVX_OK;
}
/* ---------------------------------------------------------------------------
 * Command line
 * ------------------------------------------------------------------------ */

namespace {

// Runs the operation that fits the kind of the file's first byte.
int by_kind(const char* path, int (*binary_op)(const char*, const char*),
            int (*srec_op)(const char*, const char*), const char* second) {
  uint8_t kind[2];
  int rc = peek_file_type(path, kind);
  if (rc != CVX_OK) return rc;
  if (kind[0] == FILE_KIND_BINARY) return binary_op(path, second);
  if (kind[0] == FILE_KIND_SREC) return srec_op(path, second);
  return CVX_FILE_TYPE;
}

int info_op(const char* path, const char*) { return show_file_info(path); }

}  // namespace

int convix_run(int argc, char** argv) {
  int n = argc - 1;
  if (n < 1 || n > 4) {
    fputs(kUsage, stdout);
    return -1;
  }
  const char* option = argv[1];
  const char* file = n >= 2 ? argv[2] : nullptr;
  // Each command first says where its progress lines go: they must not mix
  // with an image written to standard output.
  if (strcmp(option, "-v") == 0) {
    if (n != 2) return CVX_WRONG_ARGUMENTS;
    route_progress(nullptr);
    return by_kind(file, info_op, info_op, nullptr);
  }
  if (strcmp(option, "-cs") == 0 || strcmp(option, "-cb") == 0) {
    if (n != 2 && n != 3) return CVX_WRONG_ARGUMENTS;
    const char* dst = n == 3 ? argv[3] : file;
    route_progress(dst);
    bool srec = option[2] == 's';
    return by_kind(file, srec ? compress_to_srec : compress_to_binary,
                   srec ? compress_to_srec : compress_to_binary, dst);
  }
  if (strcmp(option, "-i") == 0) {
    if (n != 3) return CVX_WRONG_ARGUMENTS;
    route_progress(file);
    return by_kind(file, inject_name_binary, inject_name_srec, argv[3]);
  }
  if (strcmp(option, "-xs") == 0 || strcmp(option, "-xb") == 0) {
    if (n != 3 && n != 4) return CVX_WRONG_ARGUMENTS;
    const char* dst = n == 4 ? argv[4] : argv[3];
    route_progress(dst);
    return build_selfextracting_image(file, argv[3], dst,
                                      option[2] == 's' ? FORMAT_SREC : FORMAT_BINARY);
  }
  // Anything else, a word that begins with a minus sign included, is a file.
  if (n > 2) return CVX_WRONG_ARGUMENTS;
  const char* dst = n == 2 ? argv[2] : option;
  route_progress(dst);
  return by_kind(option, binary_to_srec, srec_to_binary, dst);
}
