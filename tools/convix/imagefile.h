// Controller images in memory and in their two file formats: the binary image
// file, whose header and 1024-byte data blocks carry 16-bit check values, and
// the S-record file. Either may hold the image compressed, as a compressed
// block (a 36-byte header and an LZRW3-A stream). The readers always deliver
// the uncompressed image.
#ifndef CONVIX_IMAGEFILE_H
#define CONVIX_IMAGEFILE_H

#include <cstdint>
#include <cstdio>

constexpr uint32_t IMAGE_NAME_MAX = 255;      // the one-byte name length holds no more
constexpr uint32_t SREC_NAME_MAX = 12;        // bytes of the name that an S0 record carries
constexpr uint32_t BINARY_BLOCK_SIZE = 1024;  // data bytes per checked block
constexpr uint32_t SREC_LINE_DATA = 21;       // data bytes per written S3 record
constexpr uint32_t COMPRESSED_HEADER = 36;    // header of a compressed block

// File kinds by first byte.
constexpr uint8_t FILE_KIND_BINARY = 0x42;  // B
constexpr uint8_t FILE_KIND_SREC = 0x53;    // S

// One image. A reader allocates the data, a writer releases it after writing.
class ImageFile {
 public:
  ImageFile() = default;
  ~ImageFile() { release(); }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Takes ownership of a malloc'ed buffer, freeing the previous data.
  void adopt(uint8_t* buffer, uint32_t bytes);
  void release();
  void set_name(const char* bytes, size_t length);

  uint8_t name[IMAGE_NAME_MAX] = {};
  uint8_t name_length = 0;
  uint32_t load_address = 0;
  uint32_t entry_address = 0;
  uint8_t* data = nullptr;
  uint32_t size = 0;
};

// malloc that treats a request of 0 bytes as a request for 1, so that an
// empty image never looks like a failed allocation. Big buffers are laid out
// for huge pages; every buffer is released with free().
uint8_t* image_alloc(uint64_t bytes);

void put_u32_be(uint8_t* out, uint32_t value);
uint32_t get_u32_be(const uint8_t* in);

uint16_t block_checksum(const uint8_t* bytes, size_t count);
// Both return 0 or the fatal code of the failure.
int write_checked_block(const uint8_t* bytes, size_t count, FILE* file);
int read_checked_block(uint8_t* buffer, size_t count, FILE* file);

// Stores the first two bytes of the file in kind[0..1]. Returns 0,
// CVX_OPEN_SOURCE or CVX_READ_SOURCE.
int peek_file_type(const char* path, uint8_t kind[2]);

// The readers fill the image and store the size of the stored compressed
// block, or 0 when the file held the image uncompressed. They return 0 or the
// fatal code. The _stream forms read an open file (the path is only printed).
int read_binary_image(const char* path, ImageFile* image, uint32_t* compressed_size);
int read_binary_image_stream(FILE* file, const char* path, ImageFile* image,
                             uint32_t* compressed_size);
int read_srec_image(const char* path, ImageFile* image, uint32_t* compressed_size);
int read_srec_image_stream(FILE* file, const char* path, ImageFile* image,
                           uint32_t* compressed_size);

// Replaces the image's data by its compressed block.
int compress_image_data(ImageFile* image);

// The writers write the file, compressed when asked, and release the data.
int write_binary_image(const char* path, ImageFile* image, bool compressed);
int write_srec_image(const char* path, ImageFile* image, bool compressed);

#endif
