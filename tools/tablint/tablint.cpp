// One run: load the S-records into a buffer as large as the file could fill,
// accept the bytes as an HDT only when header and directory lie inside what
// was loaded, then list and check.
#include "tablint.h"

#include <cstdlib>

#include "check.h"
#include "hdt.h"
#include "srecload.h"

static int load_failed(const char* file_name, int result, FILE* out) {
  fprintf(out, "Could not process S-Records of file %s (ERROR: %d)\n", file_name, result);
  return 1;
}

// Refuses what is not an HDT; every message ends the run.
static int accept_hdt(const HdtImage& image, const LoadInfo& info, HdtDirectory* dir, FILE* out) {
  if (!info.have_data || info.load_address != HDT_LOAD_ADDRESS) {
    fprintf(out, "This file is not a valid HDT file because it starts at %x instead of 0xc1c000\n",
            info.load_address);
    return 1;
  }
  if (image.size < HDT_HEADER_SIZE) {
    fprintf(out,
            "This file is not a valid HDT file because it holds only %u bytes, fewer than the %u "
            "of its header\n",
            (unsigned)image.size, (unsigned)HDT_HEADER_SIZE);
    return 1;
  }
  int32_t id = read_s32(image.data);
  if (id != HDT_ID) {
    fprintf(out, "This file is not a valid HDT file because the ID is %d instead of 123456789\n",
            id);
    return 1;
  }
  uint32_t dir_address = read_u32(image.data + 4);
  switch (hdt_find_directory(image, dir)) {
    case HDT_LAYOUT_OK: return 0;
    case HDT_LAYOUT_DIRECTORY_OUTSIDE:
      fprintf(out,
              "This file is not a valid HDT file because its directory at %x lies outside the "
              "loaded data\n",
              dir_address);
      return 1;
    default:
      fprintf(out,
              "This file is not a valid HDT file because its directory at %x has no end entry "
              "inside the loaded data\n",
              dir_address);
      return 1;
  }
}

int tablint_run(FILE* stream, uint64_t file_size, const char* file_name,
                const TablintOptions& options, FILE* out) {
  // Every data byte takes two characters, so half the file holds all of them.
  uint64_t buffer_size = file_size / 2;
  // At least one byte, so that an empty file is reported by the loader and
  // not as a failed allocation.
  BYTE* buffer = buffer_size <= SIZE_MAX ? (BYTE*)calloc(buffer_size ? buffer_size : 1, 1) : NULL;
  if (!buffer) {
    fprintf(out, "Could not allocate %llu bytes of memory to load file %s\n",
            (unsigned long long)buffer_size, file_name);
    return 1;
  }
  LoadInfo info;
  load_info_clear(&info);
  int result = load_srec_file(stream, buffer, (size_t)buffer_size, &info);
  if (result <= 0) {
    free(buffer);
    return load_failed(file_name, result, out);
  }
  HdtImage image = {buffer, info.loaded_size, info.load_address};
  HdtDirectory dir;
  if (accept_hdt(image, info, &dir, out) != 0) {
    free(buffer);
    return 1;
  }
  if (options.list) list_hdt(image, dir, info, out);
  check_hdt(dir, info, image, options.verbose, options.summary, out);
  free(buffer);
  return 0;
}
