// The resource checks: each device record's TPU channels and latch or PortE
// lines are decoded, checked against the channels the controller model has
// and claimed in owner tables, so that a second user of a channel is found.
#include "check.h"

#include <cstdarg>

namespace {

/* ------------------------------------------------------------- settings -- */

enum Table { TPU_TABLE, INLATCH_TABLE, OUTLATCH_TABLE, PORTE_TABLE, TABLE_COUNT };

// Slots of the owner tables. Models up to version 2 have 16 input and 24
// output latch channels; later ones 8 of each.
const int TPU_CHANNELS = 15;
// Each owner table gets a row of MAX_SLOTS slots, but only the first size[table] of them are used
// for the model being checked.
const int BIG_INLATCH_CHANNELS = 16;
const int BIG_OUTLATCH_CHANNELS = 24;
const int SMALL_LATCH_CHANNELS = 8;
const int PORTE_CHANNELS = 8;
// The largest table sets the row width, so every table fits in one two-dimensional owner array.
const int MAX_SLOTS = BIG_OUTLATCH_CHANNELS;
// A directory index is never negative, so -1 can mark a slot that no entry has claimed yet.
const int FREE = -1;

const int32_t LAST_BIG_LATCH_VERSION = 2;
// Assumed when the HDT has no INFO entry.
const int32_t DEFAULT_VERSION = 5;
// From this model version on a motor may drive both lines from one channel.
const int32_t SHARED_MOTOR_LINE_VERSION = 5;

// Latch addresses of the controller's memory map.
const uint32_t LATCH_BLOCK = 0xE00800;        // input and output latches
// decode_latch accepts this block for input lines only; an output line here is reported as an
// unknown address.
const uint32_t INPUT_LATCH_BLOCK = 0xE01000;  // further input latches
const uint32_t PORTE_ADDRESS = 0xFFFA13;
// The range is inclusive at both ends; an address in it gets a warning and claims no channel.
const uint32_t UART_FIRST = 0xE01800;  // registers of the 16C552 UART
const uint32_t UART_LAST = 0xE02FFF;

/* ---------------------------------------------------------------- state -- */

struct Check {
  FILE* out;
  bool verbose;
  const HdtImage* image;
  const HdtDirectory* dir;
  int errors;
  int warnings;
  // Stays DEFAULT_VERSION when no INFO record can be read; it decides the latch table sizes and
  // whether a motor's doubly used channel is warned about.
  int32_t version;
  // Number of valid channels per table, filled in only after the model version is known.
  int size[TABLE_COUNT];
  // Directory index of the first entry that claimed each channel, or FREE; a later claimant never
  // replaces it.
  int owner[TABLE_COUNT][MAX_SLOTS];
  // The claim functions store this value in the owner tables, so it must be the index of c.entry.
  int index;  // the entry being examined
  HdtEntry entry;
};

enum Level { INFO_LINE, WARNING_LINE, ERROR_LINE };

// Prints one finding and counts it; information lines show in verbose mode only.
void say(Check& c, Level level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Error and warning lines raise their counters before printing; information lines are never
// counted, whether or not they are shown.
void say(Check& c, Level level, const char* format, ...) {
  if (level == INFO_LINE && !c.verbose) return;
  if (level == ERROR_LINE)
    c.errors++;
  else if (level == WARNING_LINE)
    c.warnings++;
  va_list args;
  va_start(args, format);
  vfprintf(c.out, format, args);
  va_end(args);
}

// Both read c.entry, so every message names the entry currently loaded there.
const char* type_of(const Check& c) { return device_type_name(c.entry.type_id); }
const char* name_of(const Check& c) { return c.entry.device_name; }

// Re-reads an entry from the image; the index comes from the directory loop or from an owner slot
// filled by it, so it stays below dir.count.
HdtEntry entry_at(const Check& c, int index) { return hdt_entry(*c.image, *c.dir, index); }

/* ---------------------------------------------------------- TPU claims -- */

struct TpuTexts {
  const char* invalid;
  const char* claimed;
};
const TpuTexts TPU_CLAIM = {"[ERROR] %s \"%s\" uses an invalid TPU channel: %d (max is %d)\n",
                            "[INFO] %s \"%s\" uses TPU channel: %d\n"};
const TpuTexts MASTER_TPU_CLAIM = {
    "[ERROR] %s \"%s\" uses an invalid master TPU channel: %d (max is %d)\n",
    "[INFO] %s \"%s\" uses master TPU channel: %d\n"};
const TpuTexts SLAVE_TPU_CLAIM = {
    "[ERROR] %s \"%s\" uses an invalid slave TPU channel: %d (max is %d)\n",
    "[INFO] %s \"%s\" uses slave TPU channel: %d\n"};

// For example, with 15 TPU channels max is 14: channel 15 gives "max is 14", a free channel 3
// records c.index, and a second user of channel 3 is either a shared PSD timer or an error.
void claim_tpu(Check& c, int32_t ch, const TpuTexts& t) {
  const int max = c.size[TPU_TABLE] - 1;
  // A negative channel is as invalid as one above the maximum.
  if (ch < 0 || ch > max) {
    say(c, ERROR_LINE, t.invalid, type_of(c), name_of(c), (int)ch, max);
    return;
  }
  // A reference, so the assignment below writes into the owner table itself.
  int& slot = c.owner[TPU_TABLE][ch];
  if (slot == FREE) {
    slot = c.index;
    say(c, INFO_LINE, t.claimed, type_of(c), name_of(c), (int)ch);
    return;
  }
  // Only the first claimant is compared; a third user is checked against that one, not against the
  // second.
  HdtEntry owner = entry_at(c, slot);
  // PSDs fire their timer one after the other and may share it.
  if (c.entry.type_id == HDT_PSD && owner.type_id == HDT_PSD) {
    say(c, INFO_LINE,
        "[INFO] %s \"%s\" shares the same TPU channel (%d) as timer with other PSD(s)\n",
        type_of(c), name_of(c), (int)ch);
    return;
  }
  say(c, ERROR_LINE, "[ERROR] %s \"%s\" uses the same TPU channel (%d) as %s \"%s\"\n", type_of(c),
      name_of(c), (int)ch, device_type_name(owner.type_id), owner.device_name);
}

/* -------------------------------------------------------- latch claims -- */

enum LineKind { INPUT_LINE, OUTPUT_LINE };

// What a taken slot may be allowed for a particular line.
enum TakenRule { NO_EXCEPTION, PSD_SHARES_OUTPUT, MOTOR_SAME_CHANNEL };

struct LatchTexts {
  const char* address;
  const char* unknown;
  const char* invalid;
  const char* claimed;
  const char* taken;
};
const LatchTexts INLATCH_LINE = {
    "[INFO] %s \"%s\" uses inlatch address: 0x%x\n",
    "[ERROR] %s \"%s\" uses an unknown inlatch address: 0x%x\n",
    "[ERROR] %s \"%s\" uses an invalid inlatch channel: %d (max is %d)\n",
    "[INFO] %s \"%s\" uses inlatch channel: %d\n",
    "[ERROR] %s \"%s\" uses the same inlatch channel (%d) as %s \"%s\"\n"};
const LatchTexts OUTLATCH_LINE = {
    "[INFO] %s \"%s\" uses outlatch address: 0x%x\n",
    "[ERROR] %s \"%s\" uses an unknown outlatch address: 0x%x\n",
    "[ERROR] %s \"%s\" uses an invalid outlatch channel: %d (max is %d)\n",
    "[INFO] %s \"%s\" uses outlatch channel: %d\n",
    "[ERROR] %s \"%s\" uses the same outlatch channel (%d) as %s \"%s\"\n"};
const LatchTexts MOTOR_FORWARD_LINE = {
    "[INFO] %s \"%s\" uses latch address: 0x%x\n",
    "[ERROR] %s \"%s\" uses an unknown latch address: 0x%x\n",
    "[ERROR] %s \"%s\" uses an invalid forward outlatch channel: %d (max is %d)\n",
    "[INFO] %s \"%s\" uses forward outlatch channel: %d\n",
    "[ERROR] %s \"%s\" uses the same outlatch channel (%d) as %s \"%s\"\n"};
// The backward line shares the forward line's address and its messages.
const LatchTexts MOTOR_BACKWARD_LINE = {
    MOTOR_FORWARD_LINE.address, MOTOR_FORWARD_LINE.unknown,
    "[ERROR] %s \"%s\" uses an invalid backward outlatch channel: %d (max is %d)\n",
    "[INFO] %s \"%s\" uses backward outlatch channel: %d\n", MOTOR_FORWARD_LINE.taken};
const LatchTexts COMPASS_PC_LINE = {
    "[INFO] %s \"%s\" uses outlatch (pc) address: 0x%x\n",
    "[ERROR] %s \"%s\" uses an unknown outlatch (pc) address: 0x%x\n",
    "[ERROR] %s \"%s\" uses an invalid outlatch (pc) channel: %d (max is %d)\n",
    "[INFO] %s \"%s\" uses outlatch (pc) channel: %d\n",
    "[ERROR] %s \"%s\" uses the same outlatch (pc) channel (%d) as %s \"%s\"\n"};
const LatchTexts COMPASS_CAL_LINE = {
    "[INFO] %s \"%s\" uses outlatch (cal) address: 0x%x\n",
    "[ERROR] %s \"%s\" uses an unknown outlatch (cal) address: 0x%x\n",
    "[ERROR] %s \"%s\" uses an invalid outlatch (cal) channel: %d (max is %d)\n",
    "[INFO] %s \"%s\" uses outlatch (cal) channel: %d\n",
    "[ERROR] %s \"%s\" uses the same outlatch (cal) channel (%d) as %s \"%s\"\n"};

struct LatchLine {
  Table table;
  int base;
};

enum LatchDecode { LATCH_DECODED, LATCH_UART, LATCH_UNKNOWN };

LatchDecode decode_latch(uint32_t a, LineKind kind, LatchLine* line) {
  // The low two address bits pick one of the block's four latches.
  uint32_t block = a & ~3u;
  int base = (int)(a & 3) * 8;  // four latches of 8 lines per block
  if (block == LATCH_BLOCK) {
    *line = {kind == INPUT_LINE ? INLATCH_TABLE : OUTLATCH_TABLE, base};
    return LATCH_DECODED;
  }
  if (block == INPUT_LATCH_BLOCK && kind == INPUT_LINE) {
    *line = {INLATCH_TABLE, base};
    return LATCH_DECODED;
  }
  // PortE matches only its exact address and has one table for both input and output lines.
  if (a == PORTE_ADDRESS) {
    *line = {PORTE_TABLE, 0};
    return LATCH_DECODED;
  }
  if (a >= UART_FIRST && a <= UART_LAST) return LATCH_UART;
  return LATCH_UNKNOWN;
}

// Reports the address of a line; true when its channels are to be examined.
bool examine_latch_address(Check& c, uint32_t a, LineKind kind, const LatchTexts& t,
                           LatchLine* line) {
  // Only a decoded address prints its address line and lets the channels be claimed; UART and
  // unknown addresses stop there.
  switch (decode_latch(a, kind, line)) {
    case LATCH_UART:
      say(c, WARNING_LINE,
          "[WARNING] %s \"%s\" uses register 0x%x of the 16C552 UART as a latch. Please double "
          "check!\n",
          type_of(c), name_of(c), a & 0xF);
      return false;
    case LATCH_UNKNOWN: say(c, ERROR_LINE, t.unknown, type_of(c), name_of(c), a); return false;
    case LATCH_DECODED: break;
  }
  say(c, INFO_LINE, t.address, type_of(c), name_of(c), a);
  return true;
}

// The line number is signed, so base + p can fall below zero; for example base 8 and p = -9 give
// -1, reported as invalid.
void claim_latch(Check& c, const LatchLine& line, int16_t p, const LatchTexts& t, TakenRule rule) {
  const int ch = line.base + p;
  const int max = c.size[line.table] - 1;
  if (ch < 0 || ch > max) {
    say(c, ERROR_LINE, t.invalid, type_of(c), name_of(c), ch, max);
    return;
  }
  int& slot = c.owner[line.table][ch];
  if (slot == FREE) {
    slot = c.index;
    say(c, INFO_LINE, t.claimed, type_of(c), name_of(c), ch);
    return;
  }
  HdtEntry owner = entry_at(c, slot);
  // PSD_SHARES_OUTPUT is passed only for a PSD's output line, so this lets PSDs share an outlatch
  // channel with a PSD that claimed it first.
  if (rule == PSD_SHARES_OUTPUT && owner.type_id == HDT_PSD) {
    say(c, INFO_LINE, "[INFO] %s \"%s\" shares the same outlatch channel (%d) with other PSD(s)\n",
        type_of(c), name_of(c), ch);
    return;
  }
  // slot == c.index means this same entry claimed the channel, which for a motor is its forward
  // line; from version 5 on this passes silently, and also when the version defaulted to 5.
  if (rule == MOTOR_SAME_CHANNEL && slot == c.index) {
    if (c.version < SHARED_MOTOR_LINE_VERSION)
      say(c, WARNING_LINE, "[WARNING] %s \"%s\" uses the outlatch channel (%d) twice\n", type_of(c),
          name_of(c), ch);
    return;
  }
  say(c, ERROR_LINE, t.taken, type_of(c), name_of(c), ch, device_type_name(owner.type_id),
      owner.device_name);
}

// For records whose lines each carry their own address; the motor shares one address between two
// lines and so calls the two steps itself.
void latch_line(Check& c, uint32_t a, int16_t p, LineKind kind, const LatchTexts& t,
                TakenRule rule) {
  LatchLine line;
  if (examine_latch_address(c, a, kind, t, &line)) claim_latch(c, line, p, t, rule);
}

/* ---------------------------------------------------- device examinations -- */

// Bytes of each record type that the checks read, so that a record reaching
// past the loaded data is reported instead of read; 0 for types not examined.
size_t record_size(int type_id) {
  // Each size reaches just past the highest field read: a motor's backward line is a 16-bit value
  // at 22, so 24 bytes; the INFO ID byte at 55 gives 56.
  switch (type_id) {
    case HDT_MOTOR: return 24;
    case HDT_PSD: return 18;
    case HDT_SERVO:
    case HDT_BUMP:
    case HDT_IR: return 8;
    case HDT_QUAD: return 12;
    case HDT_COMPASS: return 22;
    case HDT_IRTV:
    case HDT_PPWA: return 4;
    case HDT_INFO: return 56;
    default: return 0;
  }
}

const BYTE* record_of(Check& c) {
  // A NULL result means some byte of the record lies outside the loaded data; the error is counted
  // and the entry is skipped.
  const BYTE* rec = hdt_bytes_at(*c.image, c.entry.data_area, record_size(c.entry.type_id));
  if (!rec)
    say(c, ERROR_LINE, "[ERROR] %s \"%s\" has its record at 0x%x outside the loaded data\n",
        type_of(c), name_of(c), c.entry.data_area);
  return rec;
}

// Record layout read here: 32-bit TPU channel at 4, latch address at 16, forward line at 20,
// backward line at 22.
void examine_motor(Check& c, const BYTE* r) {
  claim_tpu(c, read_s32(r + 4), TPU_CLAIM);
  LatchLine line;
  // An unusable address leaves both lines unclaimed, while the TPU channel above stays claimed.
  if (!examine_latch_address(c, read_u32(r + 16), OUTPUT_LINE, MOTOR_FORWARD_LINE, &line)) return;
  // The forward line must be claimed first, so that the backward line finds its own entry in the
  // slot when both use one channel.
  claim_latch(c, line, read_s16(r + 20), MOTOR_FORWARD_LINE, NO_EXCEPTION);
  claim_latch(c, line, read_s16(r + 22), MOTOR_BACKWARD_LINE, MOTOR_SAME_CHANNEL);
}

void examine_psd(Check& c, const BYTE* r) {
  claim_tpu(c, read_s16(r + 2), TPU_CLAIM);
  latch_line(c, read_u32(r + 4), read_s16(r + 8), INPUT_LINE, INLATCH_LINE, NO_EXCEPTION);
  latch_line(c, read_u32(r + 12), read_s16(r + 16), OUTPUT_LINE, OUTLATCH_LINE, PSD_SHARES_OUTPUT);
}

void examine_compass(Check& c, const BYTE* r) {
  claim_tpu(c, read_s16(r + 2), TPU_CLAIM);
  // The input line is claimed first, then pc before cal, so when pc and cal share a channel the
  // error is reported on the cal line.
  latch_line(c, read_u32(r + 16), read_s16(r + 20), INPUT_LINE, INLATCH_LINE, NO_EXCEPTION);
  latch_line(c, read_u32(r + 4), read_s16(r + 8), OUTPUT_LINE, COMPASS_PC_LINE, NO_EXCEPTION);
  latch_line(c, read_u32(r + 10), read_s16(r + 14), OUTPUT_LINE, COMPASS_CAL_LINE, NO_EXCEPTION);
}

void examine_entry(Check& c) {
  // Types without checked resources return without a message; an unknown type is only warned about
  // and its record is never read.
  switch (c.entry.type_id) {
    case HDT_VW:
    case HDT_BATTERY:
    case HDT_STARTIMAGE:
    case HDT_STARTMELODY:
    case HDT_REMOTE:
    case HDT_LATCH:
    case HDT_INFO:
    case HDT_WAIT:
    case HDT_DATA: return;
    case HDT_MOTOR:
    case HDT_PSD:
    case HDT_SERVO:
    case HDT_BUMP:
    case HDT_IR:
    case HDT_QUAD:
    case HDT_COMPASS:
    case HDT_PPWA:
    case HDT_IRTV: break;
    default:
      say(c, WARNING_LINE, "[WARNING] Unknown HDT-entry with typeID %d (0x%x)\n", c.entry.type_id,
          (unsigned)(int32_t)c.entry.type_id);
      return;
  }
  const BYTE* r = record_of(c);
  if (!r) return;
  // No default is needed: only the types that broke out of the first switch reach here.
  switch (c.entry.type_id) {
    case HDT_MOTOR: examine_motor(c, r); break;
    case HDT_PSD: examine_psd(c, r); break;
    case HDT_COMPASS: examine_compass(c, r); break;
    case HDT_QUAD:
      claim_tpu(c, read_s32(r + 4), MASTER_TPU_CLAIM);
      claim_tpu(c, read_s32(r + 8), SLAVE_TPU_CLAIM);
      break;
    case HDT_SERVO:
    case HDT_BUMP:
    case HDT_IR: claim_tpu(c, read_s32(r + 4), TPU_CLAIM); break;
    case HDT_IRTV:
    case HDT_PPWA: claim_tpu(c, read_s16(r + 2), TPU_CLAIM); break;
  }
}

/* ------------------------------------------------------------ the check -- */

void read_model_version(Check& c) {
  // Only the first INFO entry counts; c.entry is set on the way so that record_of can name the
  // entry in its error.
  for (int i = 0; i < c.dir->count; ++i) {
    c.entry = entry_at(c, i);
    if (c.entry.type_id != HDT_INFO) continue;
    const BYTE* r = record_of(c);
    // An INFO record outside the loaded data leaves the default version in place, with record_of's
    // error counted.
    if (!r) return;
    c.version = read_s32(r + 4);
    if (c.verbose)
      fprintf(c.out, "Zentor version: Qz%d, name: %.11s and ID: %d\n\n", c.version,
              (const char*)r + 44, (int)r[55]);
    return;
  }
  say(c, ERROR_LINE, "[ERROR] the INFO structure is missing in this HDT\n");
}

void print_owners(const Check& c, Table table, const char* heading) {
  fprintf(c.out, "%s", heading);
  // Lists only claimed channels, each with its first claimant; the number printed is the 0-based
  // channel.
  for (int ch = 0; ch < c.size[table]; ++ch) {
    if (c.owner[table][ch] == FREE) continue;
    print_entry_line(c.out, ch, entry_at(c, c.owner[table][ch]));
  }
}

void print_summary(const Check& c) {
  fprintf(c.out, "\n\nSummary of ressource allocation:\n");
  fprintf(c.out, "--------------------------------\n");
  fprintf(c.out, "Ch.\tType\t\"Name\"\t(TypeID:Semantics)\n");
  print_owners(c, TPU_TABLE, "[TPU channels]\n");
  print_owners(c, INLATCH_TABLE, "[Inlatch channels]\n");
  print_owners(c, OUTLATCH_TABLE, "[Outlatch channels]\n");
  print_owners(c, PORTE_TABLE, "[PortE channels]\n");
}

}  // namespace

void check_hdt(const HdtDirectory& dir, const LoadInfo& info, const HdtImage& image, bool verbose,
               bool summary, FILE* out) {
  // Zero-initialising clears the counters and sizes; the owner slots are set to FREE below,
  // because 0 is a valid entry index.
  Check c = {};
  c.out = out;
  c.verbose = verbose;
  c.image = &image;
  c.dir = &dir;
  c.version = DEFAULT_VERSION;
  for (int t = 0; t < TABLE_COUNT; ++t)
    for (int ch = 0; ch < MAX_SLOTS; ++ch) c.owner[t][ch] = FREE;

  fprintf(out, "Checking the HDT-File \"%s\":\n", info.name);
  // The version must be known before the table sizes are set and before any entry claims a
  // channel.
  read_model_version(c);
  // Example: version 2 gives 16 input and 24 output latch channels, while version 3 or the default
  // 5 gives 8 of each.
  const bool big = c.version <= LAST_BIG_LATCH_VERSION;
  c.size[TPU_TABLE] = TPU_CHANNELS;
  c.size[INLATCH_TABLE] = big ? BIG_INLATCH_CHANNELS : SMALL_LATCH_CHANNELS;
  c.size[OUTLATCH_TABLE] = big ? BIG_OUTLATCH_CHANNELS : SMALL_LATCH_CHANNELS;
  c.size[PORTE_TABLE] = PORTE_CHANNELS;

  if (verbose) fprintf(out, "Nr.\tType\t\"Name\"\t(TypeID:Semantics)\n");
  // c.index itself is the loop counter, so every claim made in examine_entry records the current
  // entry.
  for (c.index = 0; c.index < dir.count; ++c.index) {
    c.entry = entry_at(c, c.index);
    // The verbose listing numbers entries from 1, while the summary prints 0-based channels in the
    // same column.
    if (verbose) print_entry_line(out, c.index + 1, c.entry);
    examine_entry(c);
  }
  fprintf(out, "\nChecked %d HDT-entries\nFound %d errors and %d warnings\n", dir.count, c.errors,
          c.warnings);
  if (summary) print_summary(c);
}
