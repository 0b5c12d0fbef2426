// LZRW3-A speed in memory: compression and expansion of whole inputs held in
// memory, as the median of several runs, and the compressed size. Every
// figure is one line "<figure>: <value> <unit>  (goal ...; yardstick ...)".
//
// Usage: convix_lzrw3a_bench [--quick] [LABEL=PATH ...]
// Without files it makes two inputs of its own (made-up machine code and
// text), 4 MB each, or 512 KB with --quick. Exits 0 when it ran, 1 when an
// input could not be read or a round trip failed.
#include "lzrw3a.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kCompressGoal = 300;  // MB/s, every input
constexpr double kExpandGoal = 1500;   // MB/s, machine code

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

Bytes made_up(bool text, size_t size) {
  std::mt19937 gen(text ? 7 : 11);
  static const char* const kWords[] = {"the ",  "robot ",  "turns ",  "left ",  "and ",   "reads ",
                                       "its ",  "camera ", "image\n", "while ", "0x3C4 ", "panel ",
                                       "keys ", "beep ",   "(",       ");\n"};
  static const uint8_t kOps[] = {0x4E, 0x75, 0x20, 0x3C, 0x00, 0x61, 0xFF,
                                 0x12, 0x34, 0x48, 0xE7, 0x4C, 0xDF};
  Bytes b;
  while (b.size() < size) {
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
  b.resize(size);
  return b;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Whether the label names machine code, whose expansion has a goal of its own.
bool is_machine_code(const std::string& label) {
  return label.find("machine code") != std::string::npos;
}

void print_speed(const char* what, const std::string& label, double mbps, double goal) {
  if (goal > 0) {
    printf("in-memory %s, %s: %.1f MB/s  (goal >= %.0f MB/s; yardstick the goal itself)\n", what,
           label.c_str(), mbps, goal);
  } else {
    printf("in-memory %s, %s: %.1f MB/s  (goal none; yardstick the machine-code goal)\n", what,
           label.c_str(), mbps);
  }
}

// Measures one input; returns false when its round trip fails.
bool measure(const std::string& label, const Bytes& src, int runs) {
  std::vector<uint8_t> work(LZRW3A_WORK_SIZE);
  Bytes packed(src.size() + LZRW3A_DEST_SLACK);
  Bytes back(src.size());
  uint32_t packed_len = 0;
  uint32_t back_len = 0;
  std::vector<double> tc;
  std::vector<double> td;
  for (int run = 0; run < runs; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    lzrw3a_compress(work.data(), src.data(), static_cast<uint32_t>(src.size()), packed.data(),
                    &packed_len);
    tc.push_back(seconds_since(t0));
    t0 = std::chrono::steady_clock::now();
    int rc = lzrw3a_decompress(work.data(), packed.data(), packed_len, back.data(),
                               static_cast<uint32_t>(back.size()), &back_len);
    td.push_back(seconds_since(t0));
    if (rc != 0 || back_len != src.size() || memcmp(back.data(), src.data(), src.size()) != 0) {
      printf("%s: round trip FAILED\n", label.c_str());
      return false;
    }
  }
  double mb = static_cast<double>(src.size()) / 1e6;
  print_speed("compress", label, mb / median(tc), kCompressGoal);
  print_speed("expand", label, mb / median(td), is_machine_code(label) ? kExpandGoal : 0);
  printf(
      "compressed size, %s: %.1f %%  (goal none, the format fixes it; yardstick the input, %.1f "
      "MB)\n",
      label.c_str(), 100.0 * packed_len / static_cast<double>(src.size()), mb);
  fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
  if (quick) ++first;
  int runs = quick ? 3 : 7;
  if (first == argc) {
    size_t size = quick ? 512u << 10 : 4u << 20;
    bool ok = measure("made-up machine code", made_up(false, size), runs);
    ok = ok && measure("made-up text", made_up(true, size), runs);
    return ok ? 0 : 1;
  }
  // Input files given as LABEL=PATH, measured in that order.
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    std::string::size_type eq = arg.find('=');
    std::string label = eq == std::string::npos ? arg : arg.substr(0, eq);
    std::string path = eq == std::string::npos ? arg : arg.substr(eq + 1);
    Bytes src = read_file(path.c_str());
    if (src.empty()) {
      printf("%s: cannot read %s\n", label.c_str(), path.c_str());
      return 1;
    }
    if (!measure(label, src, runs)) return 1;
  }
  return 0;
}
