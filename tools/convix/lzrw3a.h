// LZRW3-A compression: one compressor, one expander and a byte copy. The
// stream keeps the published LZRW3-A layout, so a stream written here expands
// with any LZRW3-A expander and the same input always gives the same bytes.
//
// The callers own all memory, the work area that holds the hash table
// included; nothing is allocated here. The compressor keeps about 40 KB of
// look-up arrays on the stack (a tag and the first eight bytes per table
// entry, hashes computed ahead).
#ifndef CONVIX_LZRW3A_H
#define CONVIX_LZRW3A_H

#include <cstddef>
#include <cstdint>

// The work area: 4096 table entries of 4 bytes (32-bit positions, never
// pointers, so the size is the same on every machine) plus slack for
// aligning the table to a 4-byte boundary inside any buffer.
constexpr size_t LZRW3A_WORK_SIZE = 16400;

// Room past the source length that the compressor may write into: it tests
// the output size only between groups, and one group of 16 copy items adds
// 32 bytes.
constexpr uint32_t LZRW3A_DEST_SLACK = 32;

// Compresses src_len bytes into dst, which must have room for
// src_len + LZRW3A_DEST_SLACK bytes. Stores the stream length, which is at
// most src_len + 4 (the copied form). Cannot fail.
void lzrw3a_compress(void* work, const uint8_t* src, uint32_t src_len, uint8_t* dst,
                     uint32_t* dst_len);

// Expands a stream into at most dst_cap bytes and stores the number of bytes
// produced. Returns 0, or -1 for a damaged stream (too short, an item past
// its end, or more output than dst_cap); nothing is written past dst_cap.
int lzrw3a_decompress(void* work, const uint8_t* src, uint32_t src_len, uint8_t* dst,
                      uint32_t dst_cap, uint32_t* dst_len);

// The most bytes that this stream can expand to, so that a caller can reject
// a stated size before allocating it.
uint64_t lzrw3a_expand_limit(const uint8_t* src, uint32_t src_len);

// Copies count bytes forward, one at a time.
void copy_raw_bytes(const uint8_t* src, uint8_t* dst, uint32_t count);

#endif
