// Display commands as robots send them over the radio, applied to real panels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../panel/display_cases.h"
#include "../panel/panels.h"
#include "display_commands.h"

namespace {

struct Px {
  int r, g, b;
  bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Px& p) {
  return os << p.r << "," << p.g << "," << p.b;
}

// Each pixel holds three channel bytes in red, green, blue order.
Px pixel(KibConsole* k, int row, int col) {
  const unsigned char* p = k->TextGraphics->lcdPixels[row][col];
  return {p[0], p[1], p[2]};
}
// The colour of a pixel nothing has drawn on; changedPixels counts every pixel that differs from
// it.
const Px kClear{130, 210, 100};

// Scans the whole 64-row, 128-column panel.
int changedPixels(KibConsole* k) {
  int n = 0;
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 128; c++)
      if (!(pixel(k, r, c) == kClear)) n++;
  return n;
}

std::string apply(KibConsole* k, std::vector<int> bytes) {
  std::vector<BYTE> mes(bytes.begin(), bytes.end());
  // Flushing before capture keeps earlier output out of the result; flushing after keeps the
  // command's own output in it.
  fflush(stdout);
  testing::internal::CaptureStdout();
  apply_display_command(k, mes.data(), static_cast<int>(mes.size()));
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

struct Expect {
  int row, col;
  Px px;
};

// Payload: code 11, a depth byte, a 1-based row and column (1, 1 is pixel 0, 0), then pixels. 0x80
// is one grey byte per pixel; 0x40 packs two 12-bit pixels in three bytes, each nibble times 16;
// 0xC0 is two 4-bit greys per byte; 0x00 is three bytes per pixel, an incomplete last group
// dropped. Any nonzero low bits draw every pixel as a 2x2 block.
TEST(PicturePieces, DrawWhereAndHowTheHeaderSays) {
  struct Case {
    const char* what;
    std::vector<int> payload;
    std::vector<Expect> pixels;  // every pixel that must change, and nothing else
  } cases[] = {
      {"grey row",
       {11, 0x80, 1, 1, 10, 20, 30},
       {{0, 0, {10, 10, 10}}, {0, 1, {20, 20, 20}}, {0, 2, {30, 30, 30}}}},
      {"grey 2x2 block",
       {11, 0x81, 11, 21, 200},
       {{10, 20, {200, 200, 200}},
        {10, 21, {200, 200, 200}},
        {11, 20, {200, 200, 200}},
        {11, 21, {200, 200, 200}}}},
      {"12-bit squares",
       {11, 0x41, 1, 1, 0x12, 0x34, 0x56},
       {{0, 0, {0x10, 0x20, 0x30}},
        {0, 1, {0x10, 0x20, 0x30}},
        {1, 0, {0x10, 0x20, 0x30}},
        {1, 1, {0x10, 0x20, 0x30}},
        {0, 2, {0x40, 0x50, 0x60}},
        {0, 3, {0x40, 0x50, 0x60}},
        {1, 2, {0x40, 0x50, 0x60}},
        {1, 3, {0x40, 0x50, 0x60}}}},
      {"12-bit, any nonzero block is 2x2",
       {11, 0x5F, 1, 1, 0x12, 0x34, 0x56},
       {{0, 0, {0x10, 0x20, 0x30}},
        {0, 1, {0x10, 0x20, 0x30}},
        {1, 0, {0x10, 0x20, 0x30}},
        {1, 1, {0x10, 0x20, 0x30}},
        {0, 2, {0x40, 0x50, 0x60}},
        {0, 3, {0x40, 0x50, 0x60}},
        {1, 2, {0x40, 0x50, 0x60}},
        {1, 3, {0x40, 0x50, 0x60}}}},
      {"12-bit single pixels",
       {11, 0x40, 1, 1, 0x12, 0x34, 0x56},
       {{0, 0, {0x10, 0x20, 0x30}}, {0, 1, {0x40, 0x50, 0x60}}}},
      {"4-bit grey",
       {11, 0xC0, 1, 1, 0xA5},
       {{0, 0, {0xA0, 0xA0, 0xA0}}, {0, 1, {0x50, 0x50, 0x50}}}},
      {"24-bit", {11, 0x00, 1, 2, 1, 2, 3, 4, 5, 6}, {{0, 1, {1, 2, 3}}, {0, 2, {4, 5, 6}}}},
      {"24-bit, last group incomplete", {11, 0x00, 1, 1, 1, 2, 3, 4, 5}, {{0, 0, {1, 2, 3}}}},
      {"header only", {11, 0x80, 1, 1}, {}},
  };
  for (const Case& c : cases) {
    // A fresh panel for each case, so changedPixels counts only that case's pixels.
    KibConsole* k = keep(new KibConsole(1));
    apply(k, c.payload);
    for (const Expect& e : c.pixels)
      EXPECT_EQ(pixel(k, e.row, e.col), e.px) << c.what << " at " << e.row << "," << e.col;
    EXPECT_EQ(changedPixels(k), static_cast<int>(c.pixels.size())) << c.what;
  }
}

TEST(PicturePieces, LargestPiecesOfEachDepth) {
  // 46 data bytes: the most a 50-byte radio payload carries after its header.
  struct Case {
    int depthBits;
    int changed;
  } cases[] = {{0x00, 15}, {0x40, 30}, {0x80, 46}, {0xC0, 92}};
  for (const Case& c : cases) {
    KibConsole* k = keep(new KibConsole(1));
    std::vector<int> payload = {11, c.depthBits, 5, 1};
    for (int i = 0; i < 46; i++) payload.push_back(1 + i);
    apply(k, payload);
    EXPECT_EQ(changedPixels(k), c.changed) << std::hex << c.depthBits;
  }
}

TEST(PicturePieces, PixelsOffThePanelAreRefusedOneByOne) {
  KibConsole* k = keep(new KibConsole(1));
  std::string out = apply(k, {11, 0x80, 0, 1, 7, 8});
  // Row 0 becomes index -1: each pixel on it is refused with its own message, and none is drawn.
  EXPECT_EQ(out, "Error pixel index -1 0\nError pixel index -1 1\n");
  EXPECT_EQ(changedPixels(k), 0);
  // Running off the right edge: the columns inside are still drawn.
  out = apply(k, {11, 0x80, 1, 127, 7, 8, 9});
  // Column 127 is index 126, so the first two pixels fit and only the third falls off.
  EXPECT_EQ(pixel(k, 0, 126), (Px{7, 7, 7}));
  EXPECT_EQ(pixel(k, 0, 127), (Px{8, 8, 8}));
  EXPECT_EQ(out, "Error pixel index 0 128\n");
}

TEST(DisplayCommands, EachCode) {
  // Codes: 9 moves the cursor, 6 puts a character at it, 7 a string up to its NUL, 8 a string at a
  // given row and column, 3 a pixel at a 0-based row and column, 2 and 1 a filled area, 0 clears
  // everything.
  KibConsole* k = keep(new KibConsole(3));
  apply(k, {9, 2, 5});
  EXPECT_EQ(k->TextGraphics->cursorRow, 2);
  EXPECT_EQ(k->TextGraphics->cursorCol, 5);
  apply(k, {6, 'Q'});
  EXPECT_EQ(k->TextGraphics->textLines[2][5], 'Q');
  apply(k, {7, 'h', 'i', 0, 'x'});
  // "hi" follows the Q at column 5; the NUL ends the text, so the 'x' is never written and column
  // 8 stays a space.
  EXPECT_EQ(std::string(&k->TextGraphics->textLines[2][6], 3), "hi ");
  apply(k, {8, 7, 0, 'M', 'e', 'n', 'u', 0});
  EXPECT_EQ(std::string(k->TextGraphics->textLines[7], 4), "Menu");
  EXPECT_EQ(k->TextGraphics->cursorRow, 2) << "set string restores the cursor";
  apply(k, {3, 4, 5, 77});
  EXPECT_EQ(pixel(k, 4, 5), (Px{77, 77, 77}));
  apply(k, {2, 10, 20, 11, 21, 0});  // area: x before y
  EXPECT_EQ(pixel(k, 20, 10), (Px{0, 0, 0}));
  EXPECT_EQ(pixel(k, 21, 11), (Px{0, 0, 0}));
  apply(k, {1, 30, 1, 31, 2, 9});  // a line is drawn as a filled rectangle
  EXPECT_EQ(pixel(k, 2, 30), (Px{9, 9, 9}));
  EXPECT_EQ(pixel(k, 1, 31), (Px{9, 9, 9}));
  int before = changedPixels(k);
  // These codes change no pixel; what else they may do is not checked here.
  for (std::vector<int> ignored :
       {std::vector<int>{4, 1, 1}, {5, 1}, {10, 1}, {12, 0, 0, 0, 0}, {13}, {255, 1, 2}})
    apply(k, ignored);
  EXPECT_EQ(changedPixels(k), before);
  apply(k, {0});
  EXPECT_EQ(changedPixels(k), 0);
  // Clearing blanks the text too, not only the pixels.
  EXPECT_EQ(k->TextGraphics->textLines[2][5], ' ');
}

TEST(DisplayCommands, ShortCommandsAreDroppedAndTextsEndInThePayload) {
  KibConsole* k = keep(new KibConsole(3));
  std::string out;
  for (std::vector<int> shortOne : {std::vector<int>{9, 2},
                                    {6},
                                    {3, 1, 1},
                                    {2, 0, 0, 5, 5},
                                    {1, 0, 0, 5, 5},
                                    {8, 1},
                                    {11, 0x80, 1},
                                    {}})
    out += apply(k, shortOne);
  // A command shorter than its arguments is dropped without a message or any change.
  EXPECT_EQ(out, "");
  EXPECT_EQ(changedPixels(k), 0);
  EXPECT_EQ(k->TextGraphics->cursorRow, 0);
  EXPECT_EQ(std::string(k->TextGraphics->textLines[0], 16), std::string(16, ' '));
  // A text without its NUL ends with the payload.
  apply(k, {7, 'a', 'b', 'c'});
  // The text stops with the payload, and the next column keeps its space.
  EXPECT_EQ(std::string(k->TextGraphics->textLines[0], 4), "abc ");
  apply(k, {8, 1, 0, 'x', 'y'});
  EXPECT_EQ(std::string(k->TextGraphics->textLines[1], 3), "xy ");
}

// The cases both monitors decode alike, each as a radio payload.
TEST(DisplayCommands, SharedCases) {
  // The shared cases get a new panel from the first lambda and apply each payload through apply.
  runDisplayCases([] { return keep(new KibConsole(4)); },
                  [](KibConsole* k, const std::vector<int>& payload) { apply(k, payload); });
}

}  // namespace
