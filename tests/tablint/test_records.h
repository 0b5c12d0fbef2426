// S-record lines for the tests, written the way any writer of the format
// writes them: count, big-endian address, data, ones' complement checksum.
#ifndef TABLINT_TEST_RECORDS_H
#define TABLINT_TEST_RECORDS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

inline std::string record(char type, uint32_t address, size_t alen, const Bytes& data) {
  Bytes body;
  for (size_t k = alen; k-- > 0;) body.push_back((unsigned char)(address >> (8 * k)));
  body.insert(body.end(), data.begin(), data.end());
  unsigned count = (unsigned)body.size() + 1;
  unsigned sum = count;
  char buf[8];
  std::string line = "S";
  line += type;
  snprintf(buf, sizeof buf, "%02X", count);
  line += buf;
  for (unsigned char b : body) {
    snprintf(buf, sizeof buf, "%02X", b);
    line += buf;
    sum += b;
  }
  snprintf(buf, sizeof buf, "%02X", 0xFF - (sum & 0xFF));
  return line + buf;
}

// A whole file: S0 name, S2 records of 16 bytes from address, S8 end.
inline std::string srec_file(const std::string& name, uint32_t address, const Bytes& data) {
  std::string text = record('0', 0, 2, Bytes(name.begin(), name.end())) + "\n";
  for (size_t k = 0; k < data.size(); k += 16) {
    size_t n = data.size() - k < 16 ? data.size() - k : 16;
    text +=
        record('2', address + (uint32_t)k, 3, Bytes(data.begin() + k, data.begin() + k + n)) + "\n";
  }
  return text + record('8', address, 3, {}) + "\n";
}

#endif
