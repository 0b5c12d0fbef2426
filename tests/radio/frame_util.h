// Small helpers for the radio tests: hex strings and frames as byte vectors.
#ifndef TESTS_RADIO_FRAME_UTIL_H
#define TESTS_RADIO_FRAME_UTIL_H

#include <string.h>

#include <string>
#include <vector>

#include "frame.h"

// Characters that are not hex digits are skipped, so spaced strings such as "FFFF C6" read as
// three bytes; a lone trailing digit is dropped.
inline std::vector<BYTE> hex_bytes(const std::string& hex) {
  std::vector<BYTE> out;
  std::string digits;
  for (char c : hex)
    if (isxdigit((unsigned char)c)) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back((BYTE)std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

inline std::vector<BYTE> build_frame(int type, int to, int from, int next,
                                     const std::vector<BYTE>& payload) {
  radio_frame f;
  memset(&f, 0, sizeof f);
  frame_begin(&f);
  for (size_t i = 0; i < payload.size() && i < MSGMAXLEN; i++) f.content[i] = payload[i];
  // A payload longer than MSGMAXLEN is cut when copied, but its full length still goes to
  // frame_finish, which refuses it, so the result is an empty vector.
  if (frame_finish(&f, type, to, from, next, (int)payload.size()) != 0) return {};
  // The wire bytes are lowbuf up to lowi.
  return std::vector<BYTE>(f.lowbuf, f.lowbuf + f.lowi);
}

#endif
