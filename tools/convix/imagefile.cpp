#include "imagefile.h"

#include "fatal.h"
#include "lzrw3a.h"
#include "outfile.h"
#include "srecord.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

// Fields of the compressed block's header that only the controller reads.
constexpr uint32_t kBlockLoadOffset = 10;
constexpr uint32_t kBlockMark = 1234567;
// Reading a binary image from a pipe, whose size is unknown, the data
// buffer grows in steps of at least this as the blocks arrive.
constexpr uint64_t kFirstGrowth = 1u << 20;
constexpr size_t kFileBuffer = 1u << 16;
// Buffers from this size on are laid out for huge pages of this size.
constexpr uint64_t kHugeFrom = 4u << 20;
constexpr size_t kHugePage = 2u << 20;

// Binary header: kind, form and name length, name, then load, size, entry
// and (compressed form only) the uncompressed size, then the check value.
constexpr size_t kHeaderFixed = 3 + 4 + 4 + 4;
constexpr size_t kHeaderMax = kHeaderFixed + IMAGE_NAME_MAX + 4 + 2;
constexpr uint8_t kFormPlain = 0x30;
constexpr uint8_t kFormCompressed = 0x31;

// Frees a malloc'ed buffer when it goes out of scope.
struct Freed {
  void* p;
  ~Freed() { free(p); }
};

// Expands the compressed block held as the image's data into `expanded`
// bytes. The stated size is checked against what the stream can give before
// anything is allocated.
int expand_block(ImageFile* image, uint32_t expanded) {
  if (image->size < COMPRESSED_HEADER) return CVX_DECOMPRESS;
  const uint8_t* stream = image->data + COMPRESSED_HEADER;
  uint32_t stream_len = image->size - COMPRESSED_HEADER;
  if (expanded > lzrw3a_expand_limit(stream, stream_len)) return CVX_DECOMPRESS;
  uint8_t* out = image_alloc(expanded);
  if (!out) return CVX_MEM_DECOMPRESS;
  Freed work{malloc(LZRW3A_WORK_SIZE)};
  if (!work.p) {
    free(out);
    return CVX_MEM_WORKING;
  }
  uint32_t got = 0;
  if (lzrw3a_decompress(work.p, stream, stream_len, out, expanded, &got) != 0 || got != expanded) {
    free(out);
    return CVX_DECOMPRESS;
  }
  image->adopt(out, expanded);
  return CVX_OK;
}

// Opens a source file for reading with a generous buffer.
FILE* open_source(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f) setvbuf(f, nullptr, _IOFBF, kFileBuffer);
  return f;
}

// The number of bytes from the file's current position to its end, or -1
// when it cannot be found (a pipe); the position is kept.
int64_t bytes_to_end(FILE* file) {
  long here = ftell(file);
  if (here < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
  long end = ftell(file);
  if (fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
  return static_cast<int64_t>(end - here);
}

}  // namespace

/* ---------------------------------------------------------------------------
 * Image and byte helpers
 * ------------------------------------------------------------------------ */

void ImageFile::adopt(uint8_t* buffer, uint32_t bytes) {
  free(data);
  data = buffer;
  size = bytes;
}

void ImageFile::release() { adopt(nullptr, 0); }

void ImageFile::set_name(const char* bytes, size_t length) {
  if (length > IMAGE_NAME_MAX) length = IMAGE_NAME_MAX;
  std::memcpy(name, bytes, length);
  name_length = static_cast<uint8_t>(length);
}

uint8_t* image_alloc(uint64_t bytes) {
  if (bytes > SIZE_MAX - kHugePage) return nullptr;
  if (bytes < kHugeFrom)
    return static_cast<uint8_t*>(malloc(bytes ? static_cast<size_t>(bytes) : 1));
  // A big image is touched once from end to end: in huge pages it costs a
  // few hundred page faults fewer per megabyte. Where the system has no
  // huge pages for it, the advice is ignored and small pages serve.
  size_t rounded = static_cast<size_t>((bytes + kHugePage - 1) / kHugePage * kHugePage);
  void* p = aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return static_cast<uint8_t*>(p);
}

void put_u32_be(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

uint32_t get_u32_be(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
         static_cast<uint32_t>(in[2]) << 8 | in[3];
}

uint16_t block_checksum(const uint8_t* bytes, size_t count) {
  // Not a standard CRC: each step also mixes in the previous byte. A step
  // multiplies c by x modulo x^16 + x^15 + x^2 + 1 and adds a word, so c is
  // linear in its start value and in every byte: sixteen steps at once are
  // the sum of table entries, one per byte and one each for the two bytes of
  // c and the byte before the sixteen. Sixteen rather than eight, because
  // the table look-ups of c chain one stretch to the next.
  constexpr size_t kStretch = 16;
  struct Step {
    static constexpr uint32_t run(uint32_t c, uint32_t previous, const uint8_t* bytes, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        c = (c & 0x8000) ? ((c << 1) & 0xFFFF) ^ 0x8005 : (c << 1) & 0xFFFF;
        c ^= (previous << 8) | bytes[i];
        previous = bytes[i];
      }
      return c;
    }
  };
  struct Tables {
    uint16_t byte[kStretch][256];  // byte j of the stretch
    uint16_t previous[256];
    uint16_t high[256];  // the high byte of c
    uint16_t low[256];   // the low byte of c
  };
  static constexpr Tables kTables = [] {
    Tables t{};
    for (uint32_t v = 0; v < 256; ++v) {
      uint8_t stretch[kStretch] = {};
      for (size_t j = 0; j < kStretch; ++j) {
        stretch[j] = static_cast<uint8_t>(v);
        t.byte[j][v] = static_cast<uint16_t>(Step::run(0, 0, stretch, kStretch));
        stretch[j] = 0;
      }
      t.previous[v] = static_cast<uint16_t>(Step::run(0, v, stretch, kStretch));
      t.high[v] = static_cast<uint16_t>(Step::run(v << 8, 0, stretch, kStretch));
      t.low[v] = static_cast<uint16_t>(Step::run(v, 0, stretch, kStretch));
    }
    return t;
  }();

  uint32_t c = 0;
  uint32_t previous = 0;
  size_t i = 0;
  for (; i + kStretch <= count; i += kStretch) {
    const uint8_t* b = bytes + i;
    uint32_t sum = kTables.high[c >> 8] ^ kTables.low[c & 0xFF] ^ kTables.previous[previous];
    for (size_t j = 0; j < kStretch; ++j) sum ^= kTables.byte[j][b[j]];
    c = sum;
    previous = b[kStretch - 1];
  }
  return static_cast<uint16_t>(Step::run(c, previous, bytes + i, count - i));
}

int write_checked_block(const uint8_t* bytes, size_t count, FILE* file) {
  uint16_t check = block_checksum(bytes, count);
  uint8_t tail[2] = {static_cast<uint8_t>(check >> 8), static_cast<uint8_t>(check)};
  if (fwrite(bytes, 1, count, file) != count || fwrite(tail, 1, 2, file) != 2)
    return CVX_WRITE_DESTINATION;
  return CVX_OK;
}

int read_checked_block(uint8_t* buffer, size_t count, FILE* file) {
  uint8_t tail[2];
  if (fread(buffer, 1, count, file) != count || fread(tail, 1, 2, file) != 2)
    return CVX_READ_SOURCE;
  uint16_t stored = static_cast<uint16_t>(tail[0] << 8 | tail[1]);
  return stored == block_checksum(buffer, count) ? CVX_OK : CVX_DATA_CRC;
}

int peek_file_type(const char* path, uint8_t kind[2]) {
  FILE* f = fopen(path, "rb");
  if (!f) return CVX_OPEN_SOURCE;
  size_t got = fread(kind, 1, 2, f);
  fclose(f);
  return got == 2 ? CVX_OK : CVX_READ_SOURCE;
}

// Reads the data blocks of a file whose rest is known to hold them: all of
// them with one read into one buffer, without a copy through the stream's
// buffer; then each is checked and moved down over the check values before
// it. A file that turns out shorter fails at its first incomplete block.
int read_known_blocks(FILE* file, uint32_t stored_size, uint64_t blocks, ImageFile* image) {
  uint64_t raw = uint64_t{stored_size} + 2 * blocks;
  image->adopt(image_alloc(raw), 0);
  if (!image->data) return CVX_MEM_DESTINATION;
  uint8_t* buf = image->data;
  uint64_t got = fread(buf, 1, static_cast<size_t>(raw), file);
  uint64_t at = 0;
  uint32_t have = 0;
  while (have < stored_size) {
    uint32_t block =
        stored_size - have < BINARY_BLOCK_SIZE ? stored_size - have : BINARY_BLOCK_SIZE;
    if (got - at < block + 2) return CVX_READ_SOURCE;
    const uint8_t* b = buf + at;
    uint16_t stored = static_cast<uint16_t>(b[block] << 8 | b[block + 1]);
    if (stored != block_checksum(b, block)) return CVX_DATA_CRC;
    std::memmove(buf + have, b, block);
    at += block + 2;
    have += block;
    image->size = have;
  }
  return CVX_OK;
}

// Reads the data blocks from a pipe, whose size is unknown: the buffer grows
// as blocks arrive, so that a damaged size still costs no more memory than
// the data really sent.
int read_growing_blocks(FILE* file, uint32_t stored_size, ImageFile* image) {
  image->adopt(image_alloc(0), 0);
  if (!image->data) return CVX_MEM_DESTINATION;
  uint64_t capacity = 0;
  uint32_t have = 0;
  while (have < stored_size) {
    uint32_t block =
        stored_size - have < BINARY_BLOCK_SIZE ? stored_size - have : BINARY_BLOCK_SIZE;
    if (have + block > capacity) {
      uint64_t grown = capacity * 2 > kFirstGrowth ? capacity * 2 : kFirstGrowth;
      capacity = grown < stored_size ? grown : stored_size;
      uint8_t* bigger = static_cast<uint8_t*>(realloc(image->data, capacity));
      if (!bigger) return CVX_MEM_DESTINATION;
      image->data = bigger;
    }
    int rc = read_checked_block(image->data + have, block, file);
    if (rc != CVX_OK) return rc;
    have += block;
    image->size = have;
  }
  return CVX_OK;
}

/* ---------------------------------------------------------------------------
 * Readers
 * ------------------------------------------------------------------------ */

int read_binary_image_stream(FILE* file, const char* path, ImageFile* image,
                             uint32_t* compressed_size) {
  uint8_t header[kHeaderMax];
  if (fread(header, 1, 3, file) != 3) return CVX_READ_SOURCE;
  if (header[0] != FILE_KIND_BINARY || (header[1] != kFormPlain && header[1] != kFormCompressed))
    return CVX_BINARY_TYPE;
  bool compressed = header[1] == kFormCompressed;
  fprintf(progress_stream(),
          compressed ? "Reading compressed binary file %s\n" : "Reading binary file %s\n", path);

  size_t n = header[2];
  size_t header_len = kHeaderFixed + n + (compressed ? 4 : 0) + 2;
  if (fread(header + 3, 1, header_len - 3, file) != header_len - 3) return CVX_READ_SOURCE;
  uint16_t stored = static_cast<uint16_t>(header[header_len - 2] << 8 | header[header_len - 1]);
  if (stored != block_checksum(header, header_len - 2)) return CVX_HEADER_CRC;

  image->set_name(reinterpret_cast<const char*>(header + 3), n);
  image->load_address = get_u32_be(header + 3 + n);
  uint32_t stored_size = get_u32_be(header + 7 + n);
  image->entry_address = get_u32_be(header + 11 + n);

  // A stored size that the rest of the file cannot hold, check values
  // included, is refused before anything is allocated.
  uint64_t blocks = (uint64_t{stored_size} + BINARY_BLOCK_SIZE - 1) / BINARY_BLOCK_SIZE;
  int64_t left = bytes_to_end(file);
  if (left >= 0 && uint64_t{stored_size} + 2 * blocks > static_cast<uint64_t>(left))
    return CVX_READ_SOURCE;
  int rc = left >= 0 ? read_known_blocks(file, stored_size, blocks, image)
                     : read_growing_blocks(file, stored_size, image);
  if (rc != CVX_OK) return rc;

  *compressed_size = 0;
  if (!compressed) return CVX_OK;
  rc = expand_block(image, get_u32_be(header + 15 + n));
  if (rc == CVX_OK) *compressed_size = stored_size;
  return rc;
}

int read_binary_image(const char* path, ImageFile* image, uint32_t* compressed_size) {
  FILE* f = open_source(path);
  if (!f) return CVX_OPEN_SOURCE;
  int rc = read_binary_image_stream(f, path, image, compressed_size);
  fclose(f);
  return rc;
}

int read_srec_image_stream(FILE* file, const char* path, ImageFile* image,
                           uint32_t* compressed_size) {
  // Every data byte takes two characters, so half the file's size holds all
  // the data of a file that does not change while it is read. A pipe has no
  // size: it gets an empty buffer, and appending checks the room.
  int64_t file_bytes = bytes_to_end(file);
  uint64_t capacity = file_bytes > 0 ? static_cast<uint64_t>(file_bytes) / 2 : 0;
  image->adopt(image_alloc(capacity), 0);
  if (!image->data) return CVX_MEM_DESTINATION;
  fprintf(progress_stream(), "Reading S-record file %s\n", path);

  SRecord record;
  int rc = read_srecord(&record, file);
  if (rc != CVX_OK) return rc;
  if (record.type != '0') return CVX_HEADER_S0;
  image->set_name(reinterpret_cast<const char*>(record.data), record.length);

  uint32_t size = 0;
  // The first data record sets the load address even when it carries no
  // data; every later one must follow on from it.
  bool first = true;
  for (;;) {
    rc = read_srecord(&record, file);
    if (rc != CVX_OK) return rc;
    if (record.type == '7' || record.type == '8' || record.type == '9') break;
    if (record.type != '1' && record.type != '2' && record.type != '3') return CVX_SREC_TYPE;
    if (first) {
      image->load_address = record.address;
      first = false;
    } else if (record.address != image->load_address + size) {
      return CVX_ADDRESS_GAP;
    }
    if (size + static_cast<uint64_t>(record.length) > capacity) return CVX_MEM_DESTINATION;
    std::memcpy(image->data + size, record.data, record.length);
    size += record.length;
    image->size = size;
  }
  if (size == 0) return CVX_NO_DATA;
  image->entry_address = record.address;

  *compressed_size = 0;
  // Data that begins with the magic is a compressed block. An uncompressed
  // image whose first two bytes happen to be "QJ" is misread this way; the
  // files in use rely on the test, so it stays.
  if (size < 2 || image->data[0] != 'Q' || image->data[1] != 'J') return CVX_OK;
  if (size < COMPRESSED_HEADER) return CVX_DECOMPRESS;
  rc = expand_block(image, get_u32_be(image->data + 2));
  if (rc == CVX_OK) *compressed_size = size;
  return rc;
}

int read_srec_image(const char* path, ImageFile* image, uint32_t* compressed_size) {
  FILE* f = open_source(path);
  if (!f) return CVX_OPEN_SOURCE;
  int rc = read_srec_image_stream(f, path, image, compressed_size);
  fclose(f);
  return rc;
}

/* ---------------------------------------------------------------------------
 * Writers
 * ------------------------------------------------------------------------ */

int compress_image_data(ImageFile* image) {
  uint32_t size = image->size;
  // The block must stay within the 32-bit size fields: the stream is at most
  // size + 4 bytes.
  if (size > UINT32_MAX - COMPRESSED_HEADER - LZRW3A_DEST_SLACK) return CVX_MEM_COMPRESS;
  uint8_t* block = image_alloc(uint64_t{COMPRESSED_HEADER} + size + LZRW3A_DEST_SLACK);
  if (!block) return CVX_MEM_COMPRESS;
  Freed work{malloc(LZRW3A_WORK_SIZE)};
  if (!work.p) {
    free(block);
    return CVX_MEM_WORKING;
  }
  uint32_t stream_len = 0;
  lzrw3a_compress(work.p, image->data, size, block + COMPRESSED_HEADER, &stream_len);
  block[0] = 'Q';
  block[1] = 'J';
  put_u32_be(block + 2, size);
  put_u32_be(block + 6, image->load_address + kBlockLoadOffset);
  put_u32_be(block + 10, kBlockMark);
  std::memset(block + 14, 0, COMPRESSED_HEADER - 14);
  image->adopt(block, stream_len + COMPRESSED_HEADER);
  return CVX_OK;
}

int write_binary_image(const char* path, ImageFile* image, bool compressed) {
  OutFile out;
  int rc = out.create(path);
  if (rc != CVX_OK) return rc;
  fprintf(progress_stream(),
          compressed ? "Writing compressed binary file %s\n" : "Writing binary file %s\n", path);

  uint32_t expanded = image->size;
  if (compressed && (rc = compress_image_data(image)) != CVX_OK) return rc;

  uint8_t header[kHeaderMax];
  size_t n = image->name_length;
  header[0] = FILE_KIND_BINARY;
  header[1] = compressed ? kFormCompressed : kFormPlain;
  header[2] = static_cast<uint8_t>(n);
  std::memcpy(header + 3, image->name, n);
  put_u32_be(header + 3 + n, image->load_address);
  put_u32_be(header + 7 + n, image->size);
  put_u32_be(header + 11 + n, image->entry_address);
  size_t header_len = kHeaderFixed + n;
  if (compressed) {
    put_u32_be(header + header_len, expanded);
    header_len += 4;
  }
  FILE* f = out.begin();
  if ((rc = write_checked_block(header, header_len, f)) != CVX_OK) return rc;
  for (uint32_t at = 0; at < image->size; at += BINARY_BLOCK_SIZE) {
    uint32_t block = image->size - at < BINARY_BLOCK_SIZE ? image->size - at : BINARY_BLOCK_SIZE;
    if ((rc = write_checked_block(image->data + at, block, f)) != CVX_OK) return rc;
  }
  if ((rc = out.commit()) != CVX_OK) return rc;
  image->release();
  return CVX_OK;
}

int write_srec_image(const char* path, ImageFile* image, bool compressed) {
  fprintf(progress_stream(),
          compressed ? "Writing compressed SREC file %s\n" : "Writing SREC file %s\n", path);
  OutFile out;
  int rc = out.create(path);
  if (rc != CVX_OK) return rc;
  if (compressed && (rc = compress_image_data(image)) != CVX_OK) return rc;
  FILE* f = out.begin();

  unsigned name_len = image->name_length < SREC_NAME_MAX ? image->name_length : SREC_NAME_MAX;
  if ((rc = write_srecord('0', name_len, 0, image->name, f)) != CVX_OK) return rc;
  uint32_t address = image->load_address;
  for (uint32_t at = 0; at < image->size; at += SREC_LINE_DATA) {
    unsigned len = image->size - at < SREC_LINE_DATA ? image->size - at : SREC_LINE_DATA;
    if ((rc = write_srecord('3', len, address, image->data + at, f)) != CVX_OK) return rc;
    address += len;
  }
  if ((rc = write_srecord('7', 0, image->entry_address, nullptr, f)) != CVX_OK) return rc;
  if ((rc = out.commit()) != CVX_OK) return rc;
  image->release();
  return CVX_OK;
}
