// How fast Tablint loads and checks an HDT: a table of many SERVO entries,
// written as S-records to a temporary file, then loaded, listed and checked
// with every option on. Prints the figures; asserts nothing.
//   tablint_bench [--quick]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tablint.h"

namespace {

void put32(std::vector<unsigned char>& b, size_t at, unsigned v) {
  for (int k = 0; k < 4; ++k) b[at + k] = (unsigned char)(v >> (24 - 8 * k));
}

std::vector<unsigned char> servo_table(int entries) {
  const unsigned base = 0xC1C000;
  size_t dir = 8, records = dir + 16 * (size_t)(entries + 1);
  std::vector<unsigned char> b(records + 8 * (size_t)entries);
  put32(b, 0, 123456789);
  put32(b, 4, base + (unsigned)dir);
  for (int i = 0; i < entries; ++i) {
    size_t e = dir + 16 * (size_t)i, r = records + 8 * (size_t)i;
    b[e] = 0xFE, b[e + 1] = 0xD4;  // SERVO, -300
    snprintf((char*)&b[e + 4], 7, "S%d", i % 100000);
    put32(b, e + 12, base + (unsigned)r);
    put32(b, r + 4, (unsigned)(i % 20));
  }
  b[dir + 16 * (size_t)entries] = 0xFF, b[dir + 16 * (size_t)entries + 1] = 0xFF;
  return b;
}

void write_srec(FILE* f, const std::vector<unsigned char>& data) {
  fprintf(f, "S0030000FC\n");
  for (size_t k = 0; k < data.size(); k += 32) {
    size_t n = data.size() - k < 32 ? data.size() - k : 32;
    unsigned a = 0xC1C000 + (unsigned)k, sum = (unsigned)n + 4;
    fprintf(f, "S2%02X%06X", (unsigned)n + 4, a);
    sum += (a >> 16) + ((a >> 8) & 0xFF) + (a & 0xFF);
    for (size_t i = 0; i < n; ++i) {
      fprintf(f, "%02X", data[k + i]);
      sum += data[k + i];
    }
    fprintf(f, "%02X\n", 0xFF - (sum & 0xFF));
  }
  fprintf(f, "S804C1C0007A\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
  if (argc > 1 && !quick) {
    fprintf(stderr, "usage: tablint_bench [--quick]\n");
    return 2;
  }
  FILE* sink = fopen("/dev/null", "w");
  std::vector<int> sizes = {100, 10000};
  if (!quick) sizes.push_back(200000);
  for (int entries : sizes) {
    FILE* f = tmpfile();
    write_srec(f, servo_table(entries));
    long size = ftell(f);
    const int runs = quick ? 3 : entries > 10000 ? 3 : 30;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < runs; ++r) {
      rewind(f);
      TablintOptions all = {true, true, true};
      tablint_run(f, (uint64_t)size, "bench.hex", all, sink);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
    // The table reaches the controller over a serial line: checking it should
    // never take longer than sending it.
    double line_ms = size / 11.52;
    printf(
        "tablint -l -v -s, %d entries, %.1f KiB: %.2f ms  (%.1f MiB/s; goal under %.0f ms, the "
        "line's time; yardstick %.0f ms to send the file at 115200 baud)\n",
        entries, size / 1024.0, s * 1e3, size / s / (1024.0 * 1024.0), line_ms, line_ms);
    fclose(f);
  }
  fclose(sink);
  return 0;
}
