// LZRW3-A speed and ratio on whole files held in memory: prints one line per
// input with compression and expansion speed in MB/s (best of several runs)
// and the compressed size as a share of the input. Without arguments it
// makes two 4 MB inputs of its own (machine-code-like and text-like).
#include "lzrw3a.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kInputSize = 4u << 20;
constexpr int kRuns = 10;

Bytes read_file(const char* path) {
  Bytes b;
  FILE* f = fopen(path, "rb");
  if (!f) return b;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  fclose(f);
  return b;
}

Bytes made_up(bool text) {
  std::mt19937 gen(text ? 7 : 11);
  static const char* const kWords[] = {"the ", "robot ", "turns ", "left ", "and ", "reads ", "its ", "camera ",
                                       "image\n", "while ", "0x3C4 ", "panel ", "keys ", "beep ", "(", ");\n"};
  static const uint8_t kOps[] = {0x4E, 0x75, 0x20, 0x3C, 0x00, 0x61, 0xFF, 0x12, 0x34, 0x48, 0xE7, 0x4C, 0xDF};
  Bytes b;
  while (b.size() < kInputSize) {
    if (text) {
      const char* w = kWords[gen() % 16];
      b.insert(b.end(), w, w + strlen(w));
    } else if (gen() % 4 == 0 && b.size() > 64) {
      size_t at = gen() % (b.size() - 32);
      size_t len = 3 + gen() % 20;
      for (size_t i = 0; i < len; ++i) b.push_back(b[at + i]);
    } else {
      b.push_back(kOps[gen() % sizeof kOps]);
    }
  }
  b.resize(kInputSize);
  return b;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void measure(const char* what, const Bytes& src) {
  std::vector<uint8_t> work(LZRW3A_WORK_SIZE);
  Bytes packed(src.size() + LZRW3A_DEST_SLACK);
  Bytes back(src.size());
  uint32_t packed_len = 0;
  uint32_t back_len = 0;
  double best_c = 1e9;
  double best_d = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    lzrw3a_compress(work.data(), src.data(), static_cast<uint32_t>(src.size()), packed.data(), &packed_len);
    best_c = std::min(best_c, seconds_since(t0));
    t0 = std::chrono::steady_clock::now();
    int rc = lzrw3a_decompress(work.data(), packed.data(), packed_len, back.data(), static_cast<uint32_t>(back.size()),
                               &back_len);
    best_d = std::min(best_d, seconds_since(t0));
    if (rc != 0 || back_len != src.size() || memcmp(back.data(), src.data(), src.size()) != 0) {
      printf("%s: round trip FAILED\n", what);
      exit(1);
    }
  }
  double mb = static_cast<double>(src.size()) / 1e6;
  printf("%-28s %-10s %9.1f MB/s %9.1f MB/s %7.1f %%\n", what, "LZRW3-A", mb / best_c, mb / best_d,
         100.0 * packed_len / static_cast<double>(src.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printf("%-28s %-10s %14s %14s %9s\n", "input (4 MB)", "codec", "compress", "expand", "size");
    measure("made-up machine code", made_up(false));
    measure("made-up text", made_up(true));
    return 0;
  }
  // Input files given as LABEL=PATH, measured in that order.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string::size_type eq = arg.find('=');
    std::string label = eq == std::string::npos ? arg : arg.substr(0, eq);
    std::string path = eq == std::string::npos ? arg : arg.substr(eq + 1);
    Bytes src = read_file(path.c_str());
    if (src.empty()) {
      printf("%s: cannot read %s\n", label.c_str(), path.c_str());
      return 1;
    }
    measure(label.c_str(), src);
  }
  return 0;
}
