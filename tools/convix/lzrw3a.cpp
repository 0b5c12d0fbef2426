#include "lzrw3a.h"

#include <cstring>

namespace {

/* ---------------------------------------------------------------------------
 * Stream and table constants
 * ------------------------------------------------------------------------ */

// Byte 0 of the flag word: the data follows unchanged.
constexpr uint8_t kFormCopied = 1;
constexpr uint32_t kFlagBytes = 4;

constexpr uint32_t kMinMatch = 3;     // shorter matches cost more than literals
constexpr uint32_t kMaxMatch = 18;    // the 4-bit length field holds 3 to 18
constexpr uint32_t kGroupItems = 16;  // one 16-bit control word per group
// With this many bytes left, a whole group of 16 items can be coded without
// looking at the end of the source.
constexpr uint32_t kWholeGroup = kGroupItems * kMaxMatch;
// The expander decodes a whole group without tests of its own when this many
// stream bytes follow the control word (16 copy items, and a run of literals
// is read as 16 bytes) and when the destination has this much room past the
// group's largest output (a copy moves three words).
constexpr uint32_t kFastStream = 2 * kGroupItems + kGroupItems;
constexpr uint32_t kFastRoom = 3 * 8 - kMaxMatch;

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

// The table of both sides lives in the caller's work area, from its first
// 4-byte boundary on. Every entry starts at the start string; positions are
// then entered in round robin over a partition's eight ways, with one cycle
// counter for all partitions (kept by each side as a local).
uint32_t* reset_table(void* work) {
  uintptr_t p = reinterpret_cast<uintptr_t>(work);
  p = (p + 3) & ~static_cast<uintptr_t>(3);
  uint32_t* entry = reinterpret_cast<uint32_t*>(p);
  for (uint32_t i = 0; i < kEntries; ++i) entry[i] = kStartRef;
  return entry;
}

// The base (first entry) of the partition of the three bytes at p. Only bits
// 4 to 12 of the 32-bit product are used.
inline uint32_t partition_base(const uint8_t* p) {
  uint32_t key = (static_cast<uint32_t>(p[0]) << 8) ^ (static_cast<uint32_t>(p[1]) << 4) ^ p[2];
  return (((key * kHashMultiplier) >> 4) & 0x1FFu) * kWays;
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Index of the lowest differing byte of two unequal words loaded from memory.
inline uint32_t first_difference(uint64_t x, uint64_t y) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__GNUC__)
  return static_cast<uint32_t>(__builtin_ctzll(x ^ y)) >> 3;
#else
  uint8_t a[8];
  uint8_t b[8];
  std::memcpy(a, &x, 8);
  std::memcpy(b, &y, 8);
  uint32_t i = 0;
  while (a[i] == b[i]) ++i;
  return i;
#endif
}

// Number of leading equal bytes of a and b, at most kMaxMatch, when their
// first eight bytes are known to be equal; both have kMaxMatch readable bytes
// and no byte past them is read (the last word overlaps the middle one).
inline uint32_t match_length_past8(const uint8_t* a, const uint8_t* b) {
  uint64_t x = load64(a + 8);
  uint64_t y = load64(b + 8);
  if (x != y) return 8 + first_difference(x, y);
  x = load64(a + kMaxMatch - 8);
  y = load64(b + kMaxMatch - 8);
  return x == y ? kMaxMatch : kMaxMatch - 8 + first_difference(x, y);
}

// The best of the eight ways of a partition for the source bytes at s (at
// least kMaxMatch of them): the first way of the greatest length. The first
// eight bytes of every way are kept beside the table (heads), one cache line
// per partition, so that most ways are judged without a read of their far
// and mostly uncached data; only a way that matches all eight is measured
// further. Once no entry of the table refers to the start string, the test
// for it is left out (kMayStart false).
struct Best {
  uint32_t len;
  uint32_t way;
};
template <bool kMayStart>
inline Best best_way(const uint64_t* heads, const uint32_t* ways, const uint8_t* src,
                     const uint8_t* s) {
  const uint64_t head = load64(s);
  Best best{0, 0};
  for (uint32_t way = 0; way < kWays; ++way) {
    uint64_t word = heads[way];
    uint32_t len;
    if (word != head) {
      len = first_difference(word, head);
    } else {
      uint32_t ref = ways[way];
      len = match_length_past8(kMayStart && ref == kStartRef ? kStartString : src + ref, s);
    }
    // Written as selections rather than a branch: which way is best is
    // unpredictable.
    bool longer = len > best.len;
    best.len = longer ? len : best.len;
    best.way = longer ? way : best.way;
    if (best.len == kMaxMatch) break;
  }
  return best;
}

// Index of the lowest set bit of a nonzero value.
inline uint32_t lowest_set_bit(uint32_t v) {
#if defined(__GNUC__)
  return static_cast<uint32_t>(__builtin_ctz(v));
#else
  uint32_t i = 0;
  while (!(v & 1)) v >>= 1, ++i;
  return i;
#endif
}

// The compressor's hash of the three bytes at p: the base of their
// partition, as partition_base gives it, and a tag byte of the same bytes.
// Equal bytes give equal tags, so a way whose tag differs cannot match three
// bytes.
struct Hashed {
  uint32_t base;
  uint32_t tag;
};
inline Hashed hash3(const uint8_t* p) {
  uint32_t a = p[0];
  uint32_t b = p[1];
  uint32_t c = p[2];
  uint32_t key = (a << 8) ^ (b << 4) ^ c;
  // The partition depends mostly on the low bits of the key; the tag mixes
  // all three bytes evenly, so that it seldom agrees by chance.
  return {(((key * kHashMultiplier) >> 4) & 0x1FFu) * kWays, a ^ b ^ c};
}

constexpr uint64_t kByteOnes = 0x0101010101010101u;
constexpr uint64_t kByteHighs = 0x8080808080808080u;

// Whether any of the eight tags in a word equals tag.
inline bool any_tag_equal(uint64_t tags, uint32_t tag) {
  uint64_t d = tags ^ (tag * kByteOnes);
  return ((d - kByteOnes) & ~d & kByteHighs) != 0;
}

// The partition bases and tags (as hash3 gives them) of the count positions
// from p on, one after the other; written so that the compiler can do several
// positions at once (the product is taken modulo 2^16, which keeps bits 4 to
// 12).
constexpr uint32_t kRing = 1024;  // positions hashed ahead, a power of two
constexpr uint32_t kRingFill = 256;
static_assert(kRing >= kWholeGroup + 2 * kRingFill, "the ring holds a group");
void hash_ahead(const uint8_t* __restrict p, size_t count, uint16_t* __restrict base,
                uint8_t* __restrict tag) {
  for (size_t i = 0; i < count; ++i) {
    uint16_t a = p[i];
    uint16_t b = p[i + 1];
    uint16_t c = p[i + 2];
    uint16_t key = static_cast<uint16_t>((a << 8) ^ (b << 4) ^ c);
    uint16_t product = static_cast<uint16_t>(key * kHashMultiplier);
    base[i] = static_cast<uint16_t>(((product >> 4) & 0x1FFu) * kWays);
    tag[i] = static_cast<uint8_t>(a ^ b ^ c);
  }
}

inline void put_control(uint8_t* at, uint32_t bits) {
  at[0] = static_cast<uint8_t>(bits);
  at[1] = static_cast<uint8_t>(bits >> 8);
}

/* ---------------------------------------------------------------------------
 * Compressor
 * ------------------------------------------------------------------------ */

// All state lives in locals of one function: byte stores into the output
// could alias members of an object, and the compiler would then keep
// reloading them.
uint32_t compress_stream(void* work, const uint8_t* src, uint32_t n, uint8_t* dst) {
  uint32_t* const entry = reset_table(work);
  // The tag of every entry: an item whose tag is in none of its partition's
  // ways is a literal, found without reading any of the eight candidates.
  alignas(8) uint8_t tags[kEntries];
  std::memset(tags, static_cast<int>(hash3(kStartString).tag), sizeof tags);
  // The first eight bytes at every entry's position, as best_way reads them.
  alignas(64) uint64_t heads[kEntries];
  for (uint64_t& head : heads) head = load64(kStartString);
  uint32_t cycle = 0;
  // Entries still at the start string; a position never equals kStartRef,
  // so each entry is counted off once.
  uint32_t start_left = kEntries;
  auto enter = [&](uint32_t base, uint32_t position) {
    start_left -= entry[base + cycle] == kStartRef;
    entry[base + cycle] = position;
    tags[base + cycle] = static_cast<uint8_t>(hash3(src + position).tag);
    heads[base + cycle] = load64(src + position);
    cycle = (cycle + 1) & (kWays - 1);
  };

  std::memset(dst, 0, kFlagBytes);
  uint32_t control_at = kFlagBytes;
  uint32_t out = kFlagBytes + 2;
  uint32_t pos = 0;
  uint32_t control = 0;
  uint32_t items = 0;
  // Partitions of the last two literals, not yet entered: a literal's
  // position enters the table once the next items are known, exactly when
  // the expander can enter it too.
  uint32_t near = kNoPartition;
  uint32_t far = kNoPartition;
  // Partition bases and tags of the positions before hashed_to, each at its
  // position modulo kRing.
  uint16_t ring_base[kRing];
  uint8_t ring_tag[kRing];
  uint64_t hashed_to = 0;

  // Codes the item at pos, with at least kMaxMatch bytes left.
  auto code_item = [&]() {
    const uint8_t* s = src + pos;
    uint32_t base = partition_base(s);
    Best best = start_left > 0 ? best_way<true>(heads + base, entry + base, src, s)
                               : best_way<false>(heads + base, entry + base, src, s);
    uint32_t best_len = best.len;
    uint32_t best_way = best.way;
    if (best_len < kMinMatch) {
      dst[out++] = *s;
      if (far != kNoPartition) enter(far, pos - 2);
      far = near;
      near = base;
      ++pos;
    } else {
      uint32_t index = base + best_way;
      dst[out++] = static_cast<uint8_t>((index >> 8) << 4 | (best_len - kMinMatch));
      dst[out++] = static_cast<uint8_t>(index);
      control |= 1u << items;
      if (near != kNoPartition) {
        if (far != kNoPartition) {
          enter(far, pos - 2);
          far = kNoPartition;
        }
        enter(near, pos - 1);
        near = kNoPartition;
      }
      enter(base, pos);
      pos += best_len;
    }
    ++items;
  };

  // Whole groups once no entry refers to the start string, from a group
  // boundary on, with the same items, table writes and output as code_item;
  // they go on until the output has grown past n or fewer than kWholeGroup
  // bytes are left, and end with the control word of the last group written.
  // The tags rule out most literals without a look at the candidates, and
  // the positions are hashed ahead, several at a time.
  auto code_groups_fast = [&]() {
    // The state is copied into locals: the other item coder takes the
    // originals by reference, which would keep them in memory. A whole group
    // always starts a control word. The pending literals are held as
    // base | tag << 16, and how many are pending is told by where the loop is
    // (p0, p1 or p2), not by a value.
    uint32_t g_pos = pos;
    uint32_t g_out = out;
    uint32_t g_cycle = cycle;
    uint32_t g_control_at = control_at;
    uint32_t g_control = 0;
    uint32_t bit = 1;
    constexpr uint32_t kGroupEnd = 1u << kGroupItems;
    uint32_t g_near = near == kNoPartition ? 0 : near | hash3(src + pos - 1).tag << 16;
    uint32_t g_far = far == kNoPartition ? 0 : far | hash3(src + pos - 2).tag << 16;
    uint32_t pending;
    const uint8_t* s;
    uint32_t hashed;
    Best best;

    // Fills the ring in blocks of kRingFill up to past the last item of the
    // group at g_pos; a block near the end stops at the last position with
    // three bytes to hash.
    auto hash_group = [&]() {
      if (hashed_to <= g_pos) hashed_to = g_pos & ~(kRingFill - 1);
      while (hashed_to < g_pos + kWholeGroup) {
        uint64_t hashable = n - hashed_to > 2 ? n - hashed_to - 2 : 0;
        uint32_t slot = static_cast<uint32_t>(hashed_to) & (kRing - 1);
        hash_ahead(src + hashed_to, hashable < kRingFill ? hashable : kRingFill, ring_base + slot,
                   ring_tag + slot);
        hashed_to += kRingFill;
      }
    };
    // Ends a group as the main loop does; true when a whole group follows.
    auto next_group = [&]() {
      put_control(dst + g_control_at, g_control);
      g_control_at = g_out;
      g_out += 2;
      g_control = 0;
      bit = 1;
      if (g_out > n || n - g_pos < kWholeGroup) return false;
      hash_group();
      return true;
    };
    auto enter_fast = [&](uint32_t partition_tag, uint32_t position) {
      uint32_t at = (partition_tag & 0xFFFFu) + g_cycle;
      entry[at] = position;
      tags[at] = static_cast<uint8_t>(partition_tag >> 16);
      heads[at] = load64(src + position);
      g_cycle = (g_cycle + 1) & (kWays - 1);
    };
    // Searches the item at g_pos; true when it is a literal.
    auto search = [&]() {
      s = src + g_pos;
      uint32_t base = ring_base[g_pos & (kRing - 1)];
      uint32_t tag = ring_tag[g_pos & (kRing - 1)];
      hashed = base | tag << 16;
      if (!any_tag_equal(load64(tags + base), tag)) return true;
      best = best_way<false>(heads + base, entry + base, src, s);
      return best.len < kMinMatch;
    };
    auto literal = [&]() {
      dst[g_out++] = *s;
      g_far = g_near;
      g_near = hashed;
      ++g_pos;
      bit <<= 1;
    };
    auto copy = [&]() {
      enter_fast(hashed, g_pos);
      uint32_t index = (hashed & 0xFFFFu) + best.way;
      dst[g_out] = static_cast<uint8_t>((index >> 8) << 4 | (best.len - kMinMatch));
      dst[g_out + 1] = static_cast<uint8_t>(index);
      g_out += 2;
      g_control |= bit;
      g_pos += best.len;
      bit <<= 1;
    };

    hash_group();
    if (far != kNoPartition) goto p2;
    if (near != kNoPartition) goto p1;
  p0:  // no literal pending
    pending = 0;
    if (bit == kGroupEnd && !next_group()) goto done;
    if (search()) {
      literal();
      goto p1;
    }
    copy();
    goto p0;
  p1:  // the literal at g_pos - 1 pending
    pending = 1;
    if (bit == kGroupEnd && !next_group()) goto done;
    if (search()) {
      literal();
      goto p2;
    }
    enter_fast(g_near, g_pos - 1);
    copy();
    goto p0;
  p2:  // the literals at g_pos - 2 and g_pos - 1 pending
    pending = 2;
    if (bit == kGroupEnd && !next_group()) goto done;
    if (search()) {
      enter_fast(g_far, g_pos - 2);
      literal();
      goto p2;
    }
    enter_fast(g_far, g_pos - 2);
    enter_fast(g_near, g_pos - 1);
    copy();
    goto p0;
  done:
    pos = g_pos;
    out = g_out;
    control_at = g_control_at;
    control = 0;
    cycle = g_cycle;
    near = pending >= 1 ? g_near & 0xFFFFu : kNoPartition;
    far = pending == 2 ? g_far & 0xFFFFu : kNoPartition;
    items = 0;
  };

  for (;;) {
    // The size test sits between groups (or between single items near the
    // end); this placement decides between the two forms.
    if (out > n) {
      dst[0] = kFormCopied;
      copy_raw_bytes(src, dst + kFlagBytes, n);
      return n + kFlagBytes;
    }
    uint32_t left = n - pos;
    if (left >= kWholeGroup) {
      if (start_left > 0) {
        for (uint32_t i = 0; i < kGroupItems; ++i) code_item();
      } else {
        code_groups_fast();
      }
    } else if (left >= kMaxMatch) {
      code_item();
    } else if (left > 0) {
      dst[out++] = src[pos++];  // too near the end to search
      ++items;
    } else {
      break;
    }
    if (items == kGroupItems) {
      put_control(dst + control_at, control);
      control_at = out;
      out += 2;
      control = 0;
      items = 0;
    }
  }
  if (items == 0) {
    out -= 2;  // no group without items
  } else {
    put_control(dst + control_at, control | (0xFFFFu << items));
  }
  return out;
}

}  // namespace

/* ---------------------------------------------------------------------------
 * Public calls
 * ------------------------------------------------------------------------ */

void copy_raw_bytes(const uint8_t* src, uint8_t* dst, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) dst[i] = src[i];
}

void lzrw3a_compress(void* work, const uint8_t* src, uint32_t src_len, uint8_t* dst,
                     uint32_t* dst_len) {
  *dst_len = compress_stream(work, src, src_len, dst);
}

uint64_t lzrw3a_expand_limit(const uint8_t* src, uint32_t src_len) {
  if (src_len < kFlagBytes) return 0;
  uint64_t body = src_len - kFlagBytes;
  if (src[0] == kFormCopied) return body;
  // A copy item of two bytes gives at most 18: no byte expands to more than 9.
  return body * (kMaxMatch / 2);
}

int lzrw3a_decompress(void* work, const uint8_t* src, uint32_t src_len, uint8_t* dst,
                      uint32_t dst_cap, uint32_t* dst_len) {
  *dst_len = 0;
  if (src_len < kFlagBytes) return -1;
  if (src[0] == kFormCopied) {
    uint32_t n = src_len - kFlagBytes;
    if (n > dst_cap) return -1;
    copy_raw_bytes(src + kFlagBytes, dst, n);
    *dst_len = n;
    return 0;
  }

  uint32_t* const entry = reset_table(work);
  uint32_t cycle = 0;
  auto enter = [&](uint32_t base, uint32_t position) {
    entry[base + cycle] = position;
    cycle = (cycle + 1) & (kWays - 1);
  };
  uint32_t pending = 0;  // literals not yet entered into the table
  uint32_t in = kFlagBytes;
  uint32_t out = 0;

  // Enters the literals before `end` that the table is owed: all but the
  // last two, which wait for the next item.
  auto enter_literals = [&](uint32_t end) {
    uint32_t x = end - pending;
    for (; pending > 2; --pending, ++x) enter(partition_base(dst + x), x);
  };
  // After a copy item at z: the pending literals enter first (they can now
  // be hashed), then z itself, into the partition that was searched for it.
  auto enter_copy = [&](uint32_t index, uint32_t z) {
    if (pending > 0) {
      enter(partition_base(dst + z - pending), z - pending);
      if (pending == 2) enter(partition_base(dst + z - 1), z - 1);
      pending = 0;
    }
    enter(index & ~(kWays - 1), z);
  };

  // One literal; the caller has checked the room on both sides.
  auto literal = [&]() {
    dst[out++] = src[in++];
    ++pending;
    enter_literals(out);
  };
  // One copy item near the end of the destination: exactly len bytes.
  auto copy_exact = [&](uint32_t index, uint32_t len) {
    uint32_t ref = entry[index];
    uint32_t z = out;
    if (ref == kStartRef) {
      std::memcpy(dst + z, kStartString, len);
    } else if (ref + len <= z) {
      std::memcpy(dst + z, dst + ref, len);
    } else {
      // The copy overlaps the bytes it writes: a byte written here may be
      // read again by the same copy.
      for (uint32_t i = 0; i < len; ++i) dst[z + i] = dst[ref + i];
    }
    out += len;
    enter_copy(index, z);
  };
  // One copy item with kFastRoom bytes free in the destination: it moves
  // whole words, and the bytes past len are overwritten by the next items.
  // A source at least 18 bytes back is read whole before anything is
  // written; a word read from at least eight bytes back holds only bytes
  // already written, so only the nearest sources (runs of a short pattern)
  // go byte by byte.
  auto copy_fast = [&](uint32_t index, uint32_t len) {
    uint32_t ref = entry[index];
    uint32_t z = out;
    uint8_t* to = dst + z;
    if (ref == kStartRef) {
      std::memcpy(to, kStartString, kMaxMatch);
    } else if (z - ref >= kMaxMatch) {
      std::memcpy(to, dst + ref, kMaxMatch);
    } else if (z - ref >= 8) {
      const uint8_t* from = dst + ref;
      std::memcpy(to, from, 8);
      std::memcpy(to + 8, from + 8, 8);
      std::memcpy(to + 16, from + 16, 8);
    } else {
      for (uint32_t i = 0; i < len; ++i) to[i] = dst[ref + i];
    }
    out += len;
    enter_copy(index, z);
  };
  // One whole group of 16 items with kFastStream stream bytes after its
  // control word and kFastRoom + kWholeGroup bytes free in the destination,
  // so that no item needs a test of its own. Literals go as runs: the bits
  // up to the next copy item tell how many.
  auto group_fast = [&](uint32_t control) {
    control |= 1u << kGroupItems;  // ends the last run of literals
    uint32_t items = 0;
    while (items < kGroupItems) {
      uint32_t run = lowest_set_bit(control);
      if (run > 0) {
        std::memcpy(dst + out, src + in, kGroupItems);
        in += run;
        out += run;
        pending += run;
        enter_literals(out);
        items += run;
        control >>= run;
        if (items == kGroupItems) break;
      }
      uint32_t a = src[in];
      uint32_t b = src[in + 1];
      in += 2;
      copy_fast((a & 0xF0) << 4 | b, (a & 0x0F) + kMinMatch);
      ++items;
      control >>= 1;
    }
  };

  while (in < src_len) {
    uint32_t left = src_len - in;
    if (left < 2) return -1;
    uint32_t control = src[in] | static_cast<uint32_t>(src[in + 1]) << 8;
    in += 2;
    if (left - 2 >= kFastStream && dst_cap - out >= kWholeGroup + kFastRoom) {
      group_fast(control);
      continue;
    }
    // A control word must be followed by at least one item: a stream that
    // ends right after it was cut.
    if (in == src_len) return -1;
    for (uint32_t i = 0; i < kGroupItems && in < src_len; ++i, control >>= 1) {
      if (control & 1) {
        if (src_len - in < 2) return -1;
        uint32_t a = src[in];
        uint32_t b = src[in + 1];
        uint32_t len = (a & 0x0F) + kMinMatch;
        if (len > dst_cap - out) return -1;
        in += 2;
        copy_exact((a & 0xF0) << 4 | b, len);
      } else {
        if (out >= dst_cap) return -1;
        literal();
      }
    }
  }
  *dst_len = out;
  return 0;
}
