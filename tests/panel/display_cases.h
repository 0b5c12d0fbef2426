// The display commands both monitors decode alike, as one table: each case is
// a few commands applied in order to a fresh panel and what the panel then
// shows. Vigilon's and Telemast's decoding tests both run it, each through its
// own way in (a link message, a radio payload).
#ifndef VX_TEST_DISPLAY_CASES_H
#define VX_TEST_DISPLAY_CASES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kibconsole.h"

struct DisplayPixel {
  int row, col, r, g, b;
};
struct DisplayText {
  int row, col;
  const char* text;
};

struct DisplayCase {
  const char* what;
  std::vector<std::vector<int>> commands;  // payloads, code byte first
  std::vector<DisplayPixel> pixels;        // every pixel that must differ from clear
  std::vector<DisplayText> texts;
  int cursorRow, cursorCol;
};

inline const std::vector<DisplayCase>& displayCases() {
  static const std::vector<DisplayCase> cases = {
      {"set pixel", {{3, 63, 127, 200}}, {{63, 127, 200, 200, 200}}, {}, 0, 0},
      {"clear", {{3, 1, 1, 9}, {6, 'x'}, {0}}, {}, {{0, 0, " "}}, 0, 0},
      {"area: x before y",
       {{2, 10, 20, 11, 21, 0}},
       {{20, 10, 0, 0, 0}, {20, 11, 0, 0, 0}, {21, 10, 0, 0, 0}, {21, 11, 0, 0, 0}},
       {},
       0,
       0},
      {"a line is a filled rectangle",
       {{1, 30, 1, 31, 2, 9}},
       {{1, 30, 9, 9, 9}, {1, 31, 9, 9, 9}, {2, 30, 9, 9, 9}, {2, 31, 9, 9, 9}},
       {},
       0,
       0},
      {"put char at a set position", {{9, 2, 5}, {6, 'Q'}}, {}, {{2, 5, "Q"}}, 2, 6},
      {"put string ends at its NUL", {{7, 'h', 'i', 0, 'x'}}, {}, {{0, 0, "hi "}}, 0, 2},
      {"put string without NUL ends with the payload",
       {{7, 'a', 'b', 'c'}},
       {},
       {{0, 0, "abc "}},
       0,
       3},
      {"set string keeps the cursor",
       {{8, 7, 0, 'M', 'e', 'n', 'u', 0}},
       {},
       {{7, 0, "Menu"}},
       0,
       0},
      {"set string without NUL", {{8, 1, 0, 'x', 'y'}}, {}, {{1, 0, "xy "}}, 0, 0},
      {"short commands change nothing",
       {{9, 2}, {6}, {3, 1, 1}, {2, 0, 0, 5, 5}, {1, 0, 0, 5, 5}, {8, 1}, {}},
       {},
       {{0, 0, "                "}},
       0,
       0},
      {"invert pixel, menu, key pressed and unknown codes are ignored",
       {{4, 1, 1}, {5, 1}, {10, 1}, {13}, {255, 1, 2}},
       {},
       {{0, 0, "                "}},
       0,
       0},
  };
  return cases;
}

// Runs every case: fresh() makes a clear panel, apply(panel, payload) feeds
// it one command the monitor's way.
template <class Fresh, class Apply>
void runDisplayCases(Fresh fresh, Apply apply) {
  for (const DisplayCase& c : displayCases()) {
    KibConsole* k = fresh();
    for (const std::vector<int>& command : c.commands) apply(k, command);
    int differing = 0;
    for (int r = 0; r < LCD_PIXEL_ROWS; r++)
      for (int col = 0; col < LCD_PIXEL_COLS; col++) {
        const unsigned char* p = k->TextGraphics->lcdPixels[r][col];
        differing += p[0] != DualMode::kClearRed || p[1] != DualMode::kClearGreen ||
                     p[2] != DualMode::kClearBlue;
      }
    EXPECT_EQ(differing, (int)c.pixels.size()) << c.what;
    for (const DisplayPixel& e : c.pixels) {
      const unsigned char* p = k->TextGraphics->lcdPixels[e.row][e.col];
      EXPECT_EQ(std::vector<int>({p[0], p[1], p[2]}), std::vector<int>({e.r, e.g, e.b}))
          << c.what << " at " << e.row << "," << e.col;
    }
    for (const DisplayText& t : c.texts)
      EXPECT_EQ(std::string(&k->TextGraphics->textLines[t.row][t.col], std::string(t.text).size()),
                t.text)
          << c.what;
    EXPECT_EQ(k->TextGraphics->cursorRow, c.cursorRow) << c.what;
    EXPECT_EQ(k->TextGraphics->cursorCol, c.cursorCol) << c.what;
  }
}

#endif
