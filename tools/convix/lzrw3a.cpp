#include "lzrw3a.h"

#include <cstring>

namespace {

/* ---------------------------------------------------------------------------
 * Stream and table constants
 * ------------------------------------------------------------------------ */

// Byte 0 of the flag word: the data follows unchanged.
constexpr uint8_t kFormCopied = 1;
constexpr uint32_t kFlagBytes = 4;

constexpr uint32_t kMinMatch = 3;   // shorter matches cost more than literals
constexpr uint32_t kMaxMatch = 18;  // the 4-bit length field holds 3 to 18
constexpr uint32_t kGroupItems = 16;  // one 16-bit control word per group
// With this many bytes left, a whole group of 16 items can be coded without
// looking at the end of the source.
constexpr uint32_t kWholeGroup = kGroupItems * kMaxMatch;

constexpr uint32_t kEntries = 4096;  // reached by the 12-bit index
constexpr uint32_t kWays = 8;        // entries per partition: 512 partitions
constexpr uint32_t kHashMultiplier = 40543;

// Every entry starts out referring to this string, so that early copies of
// common digit runs find something and both sides agree on the table.
constexpr uint8_t kStartString[kMaxMatch] = {'1', '2', '3', '4', '5', '6', '7', '8', '9',
                                             '0', '1', '2', '3', '4', '5', '6', '7', '8'};
// The position value of the start string: no source or output position is
// this large, since both are below 2^32 - 18.
constexpr uint32_t kStartRef = 0xFFFFFFFFu;
constexpr uint32_t kNoPartition = 0xFFFFFFFFu;

static_assert(kEntries * sizeof(uint32_t) + 16 <= LZRW3A_WORK_SIZE, "work area holds the table");
static_assert(kEntries % kWays == 0, "whole partitions");
static_assert(kGroupItems * 2 == LZRW3A_DEST_SLACK, "one group of copies fits the slack");
static_assert(kMaxMatch - kMinMatch == 15, "length fits four bits");

/* ---------------------------------------------------------------------------
 * The shared hash table
 * ------------------------------------------------------------------------ */

// The table of both sides: positions entered in round robin over the
// partition's eight ways, one cycle counter for all partitions.
struct Table {
  uint32_t* entry;
  uint32_t cycle;

  explicit Table(void* work) : cycle(0) {
    uintptr_t p = reinterpret_cast<uintptr_t>(work);
    p = (p + 3) & ~static_cast<uintptr_t>(3);
    entry = reinterpret_cast<uint32_t*>(p);
    for (uint32_t i = 0; i < kEntries; ++i) entry[i] = kStartRef;
  }

  void enter(uint32_t base, uint32_t position) {
    entry[base + cycle] = position;
    cycle = (cycle + 1) & (kWays - 1);
  }
};

// The base (first entry) of the partition of the three bytes at p. Only bits
// 4 to 12 of the 32-bit product are used.
inline uint32_t partition_base(const uint8_t* p) {
  uint32_t key = (static_cast<uint32_t>(p[0]) << 8) ^ (static_cast<uint32_t>(p[1]) << 4) ^ p[2];
  return (((key * kHashMultiplier) >> 4) & 0x1FFu) * kWays;
}

inline void put_control(uint8_t* at, uint32_t bits) {
  at[0] = static_cast<uint8_t>(bits);
  at[1] = static_cast<uint8_t>(bits >> 8);
}

/* ---------------------------------------------------------------------------
 * Compressor
 * ------------------------------------------------------------------------ */

class Compressor {
 public:
  Compressor(void* work, const uint8_t* src, uint32_t n, uint8_t* dst)
      : table_(work), src_(src), n_(n), dst_(dst) {}

  uint32_t run() {
    std::memset(dst_, 0, kFlagBytes);
    control_at_ = kFlagBytes;
    out_ = kFlagBytes + 2;
    for (;;) {
      // The size test sits between groups (or between single items near the
      // end); this placement decides between the two forms.
      if (out_ > n_) return copied();
      uint32_t left = n_ - pos_;
      if (left >= kWholeGroup) {
        for (uint32_t i = 0; i < kGroupItems; ++i) code_item();
      } else if (left >= kMaxMatch) {
        code_item();
      } else if (left > 0) {
        dst_[out_++] = src_[pos_++];  // too near the end to search
        ++items_;
      } else {
        break;
      }
      if (items_ == kGroupItems) {
        put_control(dst_ + control_at_, control_);
        control_at_ = out_;
        out_ += 2;
        control_ = 0;
        items_ = 0;
      }
    }
    if (items_ == 0) {
      out_ -= 2;  // no group without items
    } else {
      put_control(dst_ + control_at_, control_ | (0xFFFFu << items_));
    }
    return out_;
  }

 private:
  uint32_t copied() {
    dst_[0] = kFormCopied;
    dst_[1] = dst_[2] = dst_[3] = 0;
    copy_raw_bytes(src_, dst_ + kFlagBytes, n_);
    return n_ + kFlagBytes;
  }

  // Codes the item at pos_, with at least kMaxMatch bytes left.
  void code_item() {
    const uint8_t* s = src_ + pos_;
    uint32_t base = partition_base(s);
    uint32_t best_len = 0;
    uint32_t best_way = 0;
    for (uint32_t way = 0; way < kWays; ++way) {
      uint32_t ref = table_.entry[base + way];
      const uint8_t* cand = ref == kStartRef ? kStartString : src_ + ref;
      // Only a longer match can win, so one differing byte at best_len
      // rules the candidate out.
      if (cand[best_len] != s[best_len]) continue;
      uint32_t len = 0;
      while (len < kMaxMatch && cand[len] == s[len]) ++len;
      if (len > best_len) {
        best_len = len;
        best_way = way;
        if (len == kMaxMatch) break;
      }
    }
    if (best_len < kMinMatch) {
      literal(base);
    } else {
      copy(base, base + best_way, best_len);
    }
    ++items_;
  }

  void literal(uint32_t base) {
    dst_[out_++] = src_[pos_];
    // A literal's position enters the table two items later, once its
    // neighbours are known; the expander does the same.
    if (far_ != kNoPartition) table_.enter(far_, pos_ - 2);
    far_ = near_;
    near_ = base;
    ++pos_;
  }

  void copy(uint32_t base, uint32_t index, uint32_t len) {
    dst_[out_++] = static_cast<uint8_t>((index >> 8) << 4 | (len - kMinMatch));
    dst_[out_++] = static_cast<uint8_t>(index);
    control_ |= 1u << items_;
    if (near_ != kNoPartition) {
      if (far_ != kNoPartition) {
        table_.enter(far_, pos_ - 2);
        far_ = kNoPartition;
      }
      table_.enter(near_, pos_ - 1);
      near_ = kNoPartition;
    }
    table_.enter(base, pos_);
    pos_ += len;
  }

  Table table_;
  const uint8_t* src_;
  uint32_t n_;
  uint8_t* dst_;
  uint32_t pos_ = 0;
  uint32_t out_ = 0;
  uint32_t control_at_ = 0;
  uint32_t control_ = 0;
  uint32_t items_ = 0;
  uint32_t near_ = kNoPartition;
  uint32_t far_ = kNoPartition;
};

}  // namespace

/* ---------------------------------------------------------------------------
 * Public calls
 * ------------------------------------------------------------------------ */

void copy_raw_bytes(const uint8_t* src, uint8_t* dst, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) dst[i] = src[i];
}

void lzrw3a_compress(void* work, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t* dst_len) {
  Compressor c(work, src, src_len, dst);
  *dst_len = c.run();
}

uint64_t lzrw3a_expand_limit(const uint8_t* src, uint32_t src_len) {
  if (src_len < kFlagBytes) return 0;
  uint64_t body = src_len - kFlagBytes;
  if (src[0] == kFormCopied) return body;
  // A copy item of two bytes gives at most 18: no byte expands to more than 9.
  return body * (kMaxMatch / 2);
}

int lzrw3a_decompress(void* work, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_cap,
                      uint32_t* dst_len) {
  *dst_len = 0;
  if (src_len < kFlagBytes) return -1;
  if (src[0] == kFormCopied) {
    uint32_t n = src_len - kFlagBytes;
    if (n > dst_cap) return -1;
    copy_raw_bytes(src + kFlagBytes, dst, n);
    *dst_len = n;
    return 0;
  }

  Table table(work);
  uint32_t pending = 0;  // literals not yet entered into the table
  uint32_t in = kFlagBytes;
  uint32_t out = 0;
  uint32_t control = 0;
  uint32_t bits = 0;
  while (in < src_len) {
    if (bits == 0) {
      if (src_len - in < 2) return -1;
      control = src[in] | static_cast<uint32_t>(src[in + 1]) << 8;
      in += 2;
      bits = kGroupItems;
    }
    if (control & 1) {
      if (src_len - in < 2) return -1;
      uint32_t a = src[in];
      uint32_t b = src[in + 1];
      in += 2;
      uint32_t len = (a & 0x0F) + kMinMatch;
      uint32_t index = (a & 0xF0) << 4 | b;
      if (len > dst_cap - out) return -1;
      uint32_t ref = table.entry[index];
      uint32_t z = out;
      if (ref == kStartRef) {
        std::memcpy(dst + out, kStartString, len);
      } else if (ref + len <= z) {
        std::memcpy(dst + out, dst + ref, len);
      } else {
        // The copy overlaps the bytes it writes: a byte written here may be
        // read again by the same copy.
        for (uint32_t i = 0; i < len; ++i) dst[out + i] = dst[ref + i];
      }
      out += len;
      if (pending > 0) {
        table.enter(partition_base(dst + z - pending), z - pending);
        if (pending == 2) table.enter(partition_base(dst + z - 1), z - 1);
        pending = 0;
      }
      table.enter(index & ~(kWays - 1), z);
    } else {
      if (in >= src_len || out >= dst_cap) return -1;
      dst[out++] = src[in++];
      if (++pending == 3) {
        table.enter(partition_base(dst + out - 3), out - 3);
        pending = 2;
      }
    }
    control >>= 1;
    --bits;
  }
  *dst_len = out;
  return 0;
}
