// The display model and the controller calls, without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kibconsole.h"
#include "panels.h"

namespace {

// Takes exactly the 16 visible cells of row r and leaves out the separator byte at index 16, which
// is a newline on rows 0 to 6 and a NUL on row 7.
std::string row(KibConsole& k, int r) { return std::string(k.TextGraphics->textLines[r], 16); }

std::string shown(KibConsole& k) { return k.TextGraphics->value(); }

struct Cursor {
  int row, col;
};
// Reads the cursor through LCD_GetPos, so tests check what a controller would see rather than the
// fields alone.
Cursor cursor(KibConsole& k) {
  int r, c;
  k.LCD_GetPos(&r, &c);
  return {r, c};
}

// Flushes before capturing so that earlier buffered output stays out of the result, and again
// afterwards so that everything f printed is in the capture before it is collected.
std::string captureStdout(const std::function<void()>& f) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Each row gets its own letter so that scrolling can be seen.
void fillRows(KibConsole& k) {
  // Only columns 0 to 15 are filled, so the separators at index 16 keep their newline and NUL.
  for (int r = 0; r < 8; r++) memset(k.TextGraphics->textLines[r], 'a' + r, 16);
}

class Panel : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so each TEST_F starts with its own blank panel
  // numbered 3.
  KibConsole* k = keep(new KibConsole(3));  // panels live as long as the process
};

TEST_F(Panel, NewPanelIsBlankWithClearPixels) {
  DualMode* d = k->TextGraphics;
  std::string expect;
  // Eight rows of 16 spaces joined by seven newlines make 8 × 16 + 7 = 135 characters, which
  // strlen also finds because row 7 ends in a NUL.
  for (int r = 0; r < 8; r++) expect += std::string(16, ' ') + (r < 7 ? "\n" : "");
  EXPECT_EQ(shown(*k), expect);
  EXPECT_EQ(strlen(&d->textLines[0][0]), 135u);
  EXPECT_FALSE(d->graphicsDirty);
  EXPECT_TRUE(d->textDirty);
  EXPECT_TRUE(d->zoom);
  EXPECT_EQ(d->cursorRow, 0);
  EXPECT_EQ(d->cursorCol, 0);
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 128; c++) {
      // The clear colour is 130, 210, 100; later tests use 130 in the red channel to tell
      // untouched pixels apart.
      ASSERT_EQ(d->lcdPixels[r][c][0], 130);
      ASSERT_EQ(d->lcdPixels[r][c][1], 210);
      ASSERT_EQ(d->lcdPixels[r][c][2], 100);
    }
  EXPECT_EQ(k->KEY_Read(), 0);
  EXPECT_EQ(k->zoombutton->value(), 1);
}

TEST_F(Panel, NewLineScrollsRowsOneToSixOnly) {
  struct Case {
    int startRow, endRow;
    bool scrolls;
  } cases[] = {{2, 3, false}, {6, 6, true}, {7, 7, true}};
  for (const Case& c : cases) {
    k->LCD_Clear();
    fillRows(*k);
    k->TextGraphics->cursorRow = c.startRow;
    k->TextGraphics->cursorCol = 5;
    k->TextGraphics->new_line();
    EXPECT_EQ(k->TextGraphics->cursorRow, c.endRow) << c.startRow;
    EXPECT_EQ(k->TextGraphics->cursorCol, 0);
    for (int r = 0; r < 6; r++)
      EXPECT_EQ(row(*k, r), std::string(16, c.scrolls ? 'b' + r : 'a' + r))
          << c.startRow << " row " << r;
    EXPECT_EQ(row(*k, 6), std::string(16, c.scrolls ? ' ' : 'g'));
    EXPECT_EQ(row(*k, 7), std::string(16, 'h')) << "the menu line never scrolls";
    for (int r = 0; r < 7; r++) EXPECT_EQ(k->TextGraphics->textLines[r][16], '\n');
    EXPECT_EQ(k->TextGraphics->textLines[7][16], '\0');
  }
}

TEST_F(Panel, PutCharWrapsLazilyAndHandlesControls) {
  // Sixteen characters leave the column at 16 rather than wrapping at once; only the seventeenth
  // character moves to row 1 before it is written.
  for (int i = 0; i < 16; i++) k->LCD_PutChar('0' + i % 10);
  EXPECT_EQ(cursor(*k).row, 0);
  EXPECT_EQ(cursor(*k).col, 16);
  k->LCD_PutChar('X');
  EXPECT_EQ(row(*k, 1).substr(0, 1), "X");
  EXPECT_EQ(cursor(*k).row, 1);
  EXPECT_EQ(cursor(*k).col, 1);

  k->LCD_Clear();
  for (int i = 0; i < 16; i++) k->LCD_PutChar('a');
  k->LCD_PutChar('\n');  // at column 16 a line feed moves down one row, not two
  EXPECT_EQ(cursor(*k).row, 1);
  EXPECT_EQ(cursor(*k).col, 0);

  k->LCD_SetPos(2, 9);
  // A carriage return resets only the column and keeps the row.
  k->LCD_PutChar('\r');
  EXPECT_EQ(cursor(*k).row, 2);
  EXPECT_EQ(cursor(*k).col, 0);

  std::string before = shown(*k);
  // BEL is echoed to stdout as a byte; it changes neither the text layer nor the cursor.
  std::string out = captureStdout([&] { k->LCD_PutChar(7); });
  EXPECT_EQ(out, std::string(1, '\7'));
  EXPECT_EQ(shown(*k), before);
  EXPECT_EQ(cursor(*k).col, 0);
}

TEST_F(Panel, WrapOnRowsSixAndSevenScrollsButKeepsTheMenuLine) {
  fillRows(*k);
  // 'X' fills column 15 of row 6. 'Y' then wraps on a scrolling row, so the block shifts up: 'X'
  // ends in row 5 and 'Y' starts a blank row 6.
  k->LCD_SetPos(6, 15);
  k->LCD_PutString("XY");
  EXPECT_EQ(row(*k, 5), "gggggggggggggggX");
  EXPECT_EQ(row(*k, 6), "Y               ");
  EXPECT_EQ(cursor(*k).row, 6);
  EXPECT_EQ(cursor(*k).col, 1);

  k->LCD_Clear();
  fillRows(*k);
  // A wrap from row 7 scrolls rows 0 to 6, but 'Y' is written at column 0 of row 7 itself, over
  // the old 'h' there.
  k->LCD_SetPos(7, 15);
  k->LCD_PutString("XY");
  EXPECT_EQ(row(*k, 0), std::string(16, 'b'));
  EXPECT_EQ(row(*k, 6), std::string(16, ' '));
  EXPECT_EQ(row(*k, 7), "YhhhhhhhhhhhhhhX");
  EXPECT_EQ(cursor(*k).row, 7);
  EXPECT_EQ(cursor(*k).col, 1);
}

TEST_F(Panel, NulEndsTheShownTextAndHighBytesStayOneCell) {
  // The NUL is stored in column 2 and hides 'c' from the shown text, although 'c' is still in
  // column 3 of the text layer.
  k->LCD_PutString("ab");
  k->LCD_PutChar('\0');
  k->LCD_PutChar('c');
  EXPECT_EQ(shown(*k), "ab");
  EXPECT_EQ(row(*k, 0).substr(0, 4), std::string("ab\0c", 4));

  k->LCD_Clear();
  k->LCD_PutChar(static_cast<char>(0xE9));
  k->LCD_PutChar(static_cast<char>(0xFF));
  EXPECT_EQ(static_cast<unsigned char>(k->TextGraphics->textLines[0][0]), 0xE9);
  std::string s = shown(*k);
  EXPECT_EQ(s.substr(0, 4), "\xC3\xA9\xC3\xBF");  // each byte one UTF-8 character
  // Each of the two high bytes becomes two UTF-8 bytes, so the shown text is 135 + 2 bytes long.
  EXPECT_EQ(s.size(), 135u + 2u);
}

TEST_F(Panel, SetPosReplacesEachBadCoordinateOnItsOwn) {
  struct Case {
    int row, col, result, endRow, endCol;
  } cases[] = {
      {9, 3, 1, 0, 3}, {2, 16, 1, 2, 0}, {7, 15, 0, 7, 15}, {-1, -1, 1, 0, 0}, {0, 0, 0, 0, 0}};
  // Row 9 becomes 0 and column 16 becomes 0, while the other coordinate is kept. The result is 1
  // whenever either coordinate was replaced.
  for (const Case& c : cases) {
    EXPECT_EQ(k->LCD_SetPos(c.row, c.col), c.result) << c.row << "," << c.col;
    EXPECT_EQ(cursor(*k).row, c.endRow);
    EXPECT_EQ(cursor(*k).col, c.endCol);
  }
}

TEST_F(Panel, SetStringRestoresTheCursor) {
  fillRows(*k);
  k->LCD_SetPos(3, 4);
  // 'a' and 'b' go to columns 14 and 15. 'c' wraps to column 0 of row 7, which scrolls rows 0 to
  // 6, and the cursor then returns to 3,4.
  k->LCD_SetString(7, 14, "abc");
  EXPECT_EQ(row(*k, 7), "chhhhhhhhhhhhhab");
  EXPECT_EQ(row(*k, 0), std::string(16, 'b')) << "the wrap on the menu line scrolls rows 0-6";
  EXPECT_EQ(cursor(*k).row, 3);
  EXPECT_EQ(cursor(*k).col, 4);

  // A saved column 16 comes back as column 0 of the same row.
  k->LCD_Clear();
  // These leave the cursor at row 0, column 16; the lazy wrap has not yet happened when SetString
  // saves it.
  for (int i = 0; i < 16; i++) k->LCD_PutChar('z');
  k->LCD_SetString(4, 0, "q");
  EXPECT_EQ(cursor(*k).row, 0);
  EXPECT_EQ(cursor(*k).col, 0);
}

TEST_F(Panel, SetCharWritesOnlyInsideTheTextLayer) {
  EXPECT_EQ(k->LCD_SetChar(1, 2, 'Q'), 0);
  EXPECT_EQ(row(*k, 1)[2], 'Q');
  EXPECT_EQ(cursor(*k).col, 0);
  // 136 bytes are 8 rows of 17, separators included, so a stray write on any separator would also
  // show.
  std::string before(&k->TextGraphics->textLines[0][0], 136);
  EXPECT_EQ(k->LCD_SetChar(8, 0, 'Z'), 1);
  EXPECT_EQ(k->LCD_SetChar(0, 16, 'Z'), 1);
  EXPECT_EQ(k->LCD_SetChar(-1, 3, 'Z'), 1);
  EXPECT_EQ(std::string(&k->TextGraphics->textLines[0][0], 136), before);
}

TEST_F(Panel, PrintfNeverOverrunsItsBuffer) {
  std::string longText(300, 'x');
  EXPECT_EQ(k->LCD_Printf("%s", longText.c_str()), 0);
  // 119 characters written: 7 full rows (scrolling) and then more on row 6.
  EXPECT_EQ(k->LCD_Printf("%d-%s", 42, "ok"), 0);
}

TEST_F(Panel, MenuLabels) {
  struct Case {
    int key;
    const char* label;
    int result;
    const char* menuRow;
    const char* out;
  } cases[] = {
      {2, "OK", 0, "    OK          ", ""},
      {3, "", 0, "    OK          ", ""},
      {0, "x", 1, "    OK          ", "LCDMenu error key 0\n"},
      {5, "x", 1, "    OK          ", "LCDMenu error key 5\n"},
      {4, "Back", 0, "    OK      Back", ""},
  };
  for (const Case& c : cases) {
    int result = -9;
    // Labels are placed at column 4 × (key − 1): key 2 at column 4, key 4 at column 12. An empty
    // label writes nothing. Keys 0 and 5 print an error, return 1 and leave the row as it was.
    std::string out = captureStdout([&] { result = k->LCD_MenuI(c.key, c.label); });
    EXPECT_EQ(result, c.result) << c.key;
    EXPECT_EQ(row(*k, 7), c.menuRow) << c.key;
    EXPECT_EQ(out, c.out);
  }
  // The four labels land at columns 0, 4, 8 and 12.
  k->LCD_Menu("A", "B", "C", "D");
  EXPECT_EQ(row(*k, 7), "A   B   C   D   ");
}

TEST_F(Panel, PixelsTakeLowBytesAndRejectOutOfRange) {
  // Only the low byte of each channel is kept: 300 & 0xFF = 44, −1 gives 255 and 256 gives 0.
  EXPECT_EQ(k->LCD_SetColorPixel(0, 0, 300, -1, 256), 0);
  EXPECT_EQ(k->TextGraphics->lcdPixels[0][0][0], 44);
  EXPECT_EQ(k->TextGraphics->lcdPixels[0][0][1], 255);
  EXPECT_EQ(k->TextGraphics->lcdPixels[0][0][2], 0);
  EXPECT_TRUE(k->TextGraphics->graphicsDirty);
  // 0x1FF keeps its low byte, 0xFF; only the green channel is checked here.
  EXPECT_EQ(k->LCD_SetPixel(63, 127, 0x1FF), 0);
  EXPECT_EQ(k->TextGraphics->lcdPixels[63][127][1], 0xFF);

  struct Case {
    int row, col;
    const char* out;
  } bad[] = {{64, 0, "Error pixel index 64 0\n"},
             {0, 128, "Error pixel index 0 128\n"},
             {-1, 5, "Error pixel index -1 5\n"}};
  for (const Case& c : bad) {
    int result = 0;
    std::string out = captureStdout([&] { result = k->LCD_SetPixel(c.row, c.col, 7); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, c.out);
  }
  k->LCD_Clear();
  // Clearing also resets the graphics-dirty flag that the writes above set.
  EXPECT_FALSE(k->TextGraphics->graphicsDirty);
}

// Pixels set to value v, as (x, y) pairs.
std::vector<std::pair<int, int>> pixelsOf(KibConsole& k, int v) {
  // Only red and green are compared, and the result holds (x, y) pairs, while lcdPixels is indexed
  // [y][x].
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 128; x++)
      if (k.TextGraphics->lcdPixels[y][x][0] == v && k.TextGraphics->lcdPixels[y][x][1] == v)
        out.push_back({x, y});
  return out;
}

TEST_F(Panel, LinesLagTheMinorCoordinate) {
  using P = std::vector<std::pair<int, int>>;
  struct Case {
    int x1, y1, x2, y2;
    P pixels;
  } cases[] = {
      {0, 0, 2, 2, {{0, 0}, {1, 0}, {2, 1}, {2, 2}}},
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}}},
      {3, 3, 3, 3, {{3, 3}}},
      {2, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}}},
  };
  // The major coordinate steps first and the minor one catches up only at the end. For example,
  // (0,0) to (2,2) gives (0,0), (1,0), (2,1), (2,2).
  for (const Case& c : cases) {
    k->LCD_Clear();
    EXPECT_EQ(k->LCD_Line(c.x1, c.y1, c.x2, c.y2, 9), 0);
    P got = pixelsOf(*k, 9);
    P want = c.pixels;
    // Both lists are sorted by y and then x, so the order in which pixels are plotted does not
    // matter.
    std::sort(got.begin(), got.end(), [](auto a, auto b) {
      return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    std::sort(want.begin(), want.end(), [](auto a, auto b) {
      return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    EXPECT_EQ(got, want) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
  k->LCD_Clear();
  // x = 128 is outside the 0 to 127 range: the call returns −1 without printing anything, and no
  // part of the line is drawn.
  std::string out = captureStdout([&] { EXPECT_EQ(k->LCD_Line(0, 0, 128, 0, 9), -1); });
  EXPECT_EQ(out, "");
  EXPECT_TRUE(pixelsOf(*k, 9).empty());
}

TEST_F(Panel, AreasIncludeTheirCorners) {
  struct Case {
    int x1, y1, x2, y2, result;
    size_t count;
  } cases[] = {{5, 5, 4, 9, 0, 0},
               {0, 0, 127, 63, 0, 8192},
               {0, 0, 128, 0, -1, 0},
               {2, 3, 4, 5, 0, 9},
               {0, -1, 3, 3, -1, 0}};
  for (const Case& c : cases) {
    k->LCD_Clear();
    // Corners are inclusive: (2,3) to (4,5) is 3 × 3 = 9 pixels, and the full screen is 128 × 64 =
    // 8192. Reversed x draws nothing but still returns 0, and any out-of-range coordinate returns
    // −1. Colour 0 can be counted because the clear colour is never 0.
    EXPECT_EQ(k->LCD_Area(c.x1, c.y1, c.x2, c.y2, 0), c.result);
    EXPECT_EQ(pixelsOf(*k, 0).size(), c.count) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST_F(Panel, PicturesReadOnlyTheInnerArea) {
  static image grey;
  static colimage colour;
  // The border holds a sentinel that must never reach the pixel layer.
  memset(grey, 0xEE, sizeof grey);
  memset(colour, 0xEE, sizeof colour);
  for (int r = 1; r <= 60; r++)
    for (int c = 1; c <= 80; c++) {
      // Masking with 0x7F keeps every inner value below 0xEE, so any 0xEE found later must come
      // from the border.
      grey[r][c] = static_cast<BYTE>((r * 3 + c) & 0x7F);
      colour[r][c][0] = static_cast<BYTE>(r);
      colour[r][c][1] = static_cast<BYTE>(c);
      colour[r][c][2] = 7;
    }
  k->LCD_PutGraphic(&grey);
  DualMode* d = k->TextGraphics;
  // Source rows 1 to 60 and columns 1 to 80 land at pixel rows 0 to 59 and columns 0 to 79; the
  // grey value is checked in both the red and the blue channel.
  EXPECT_EQ(d->lcdPixels[0][0][0], grey[1][1]);
  EXPECT_EQ(d->lcdPixels[59][79][2], grey[60][80]);
  EXPECT_TRUE(d->graphicsDirty);
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 128; c++) ASSERT_NE(d->lcdPixels[r][c][0], 0xEE) << r << "," << c;
  EXPECT_EQ(d->lcdPixels[60][0][0], 130) << "rows 60-63 keep their colour";
  EXPECT_EQ(d->lcdPixels[0][80][0], 130) << "columns 80-127 keep their colour";

  k->LCD_PutColorGraphic(&colour);
  EXPECT_EQ(d->lcdPixels[0][0][0], 1);
  EXPECT_EQ(d->lcdPixels[0][0][1], 1);
  // The colour picture's red and green channels carry the source row and column, so (59,79) reads
  // 60, 80.
  EXPECT_EQ(d->lcdPixels[59][79][0], 60);
  EXPECT_EQ(d->lcdPixels[59][79][1], 80);
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 128; c++) ASSERT_NE(d->lcdPixels[r][c][0], 0xEE);
}

TEST(PanelNumbers, DefaultCountAndGivenNumbers) {
  // The default counter is reset so that panels built without a number take 0, 1, 2.
  next_cid = 0;
  KibConsole* a = keep(new KibConsole());
  KibConsole* b = keep(new KibConsole());
  KibConsole* c = keep(new KibConsole());
  EXPECT_EQ(a->id(), 0);
  EXPECT_EQ(b->id(), 1);
  EXPECT_EQ(c->id(), 2);
  EXPECT_STREQ(a->Robot_id->value(), "0");
  EXPECT_STREQ(c->Robot_id->value(), "2");
  // A given number is shown in hex (26 is "1A"), id() returns it plus one, and the default counter
  // is left unchanged: the next default panel is 3.
  KibConsole* given = keep(new KibConsole(26));
  EXPECT_STREQ(given->Robot_id->value(), "1A");
  EXPECT_EQ(given->id(), 27);
  KibConsole* d = keep(new KibConsole());
  EXPECT_EQ(d->id(), 3);
  EXPECT_STREQ(d->LCD->label(), "KibConsole v6.1");
  EXPECT_EQ(d->LCD->w(), 210);
  EXPECT_EQ(d->LCD->h(), 277);
}

TEST(PanelKeys, ReadTakesTheLatestPressOnce) {
  KibConsole* k = keep(new KibConsole(1));
  EXPECT_EQ(k->KEY_Read(), 0);
  // Two presses before a read keep only the latest, and a read clears it, so the second read
  // returns 0.
  k->RedButton1->do_callback();
  k->BlueButton4->do_callback();
  EXPECT_EQ(k->KEY_Read(), KeyBlue);
  EXPECT_EQ(k->KEY_Read(), 0);
  struct {
    Fl_Button* button;
    int code;
  } keys[] = {
      {k->RedButton1, 1}, {k->GreenButton2, 4}, {k->YellowButton3, 0x10}, {k->BlueButton4, 0x40}};
  // Red, green, yellow and blue map to 1, 4, 0x10 and 0x40.
  for (auto& key : keys) {
    key.button->do_callback();
    EXPECT_EQ(k->KEY_Read(), key.code);
  }
}

}  // namespace
