// The committed pictures: the five main-window pixmaps have their sizes and
// exactly their numbers of colours, every colour used; the field picture is a
// 24-bit BMP the reader takes.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "bmp.h"

#include "../../monitor/pictures/background.xpm"
#include "../../monitor/pictures/dravik.xpm"
#include "../../monitor/pictures/dravik_small.xpm"
#include "../../monitor/pictures/line.xpm"
#include "../../monitor/pictures/line_short.xpm"

namespace {

struct Picture {
  const char* name;
  const char* const* data;
  int width, height, colours;
};

const Picture kPictures[] = {
    {"background", idata_background, 530, 235, 244},
    {"dravik", idata_dravik, 60, 52, 234},
    {"dravik_small", idata_dravik_small, 45, 39, 196},
    {"line_short", idata_line_short, 11, 20, 2},
    {"line", idata_line, 11, 52, 2},
};

TEST(Pictures, SizesAndColours) {
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.name);
    int w = 0, h = 0, n = 0, perPixel = 0;
    ASSERT_EQ(sscanf(p.data[0], "%d %d %d %d", &w, &h, &n, &perPixel), 4);
    EXPECT_EQ(w, p.width);
    EXPECT_EQ(h, p.height);
    EXPECT_EQ(perPixel, 1);
    // Many colours use the toolkit's compact colour map: a negative count and
    // one string of (character, red, green, blue); otherwise one line each.
    int colours = abs(n);
    EXPECT_EQ(colours, p.colours);
    std::set<unsigned char> defined;
    int firstRow;
    if (n < 0) {
      const unsigned char* map = (const unsigned char*)p.data[1];
      for (int i = 0; i < colours; i++) defined.insert(map[4 * i]);
      firstRow = 2;
    } else {
      for (int i = 0; i < colours; i++) defined.insert((unsigned char)p.data[1 + i][0]);
      firstRow = 1 + colours;
    }
    EXPECT_EQ((int)defined.size(), colours) << "one character per colour";
    std::set<unsigned char> used;
    for (int y = 0; y < h; y++) {
      std::string row = p.data[firstRow + y];
      ASSERT_EQ((int)row.size(), w) << "row " << y;
      for (unsigned char c : row) {
        EXPECT_TRUE(defined.count(c)) << "row " << y << " uses an undefined colour";
        used.insert(c);
      }
    }
    EXPECT_EQ(used, defined) << "every colour is used";
  }
}

TEST(Pictures, FieldPictureIs24BitBmp) {
  const char* source = getenv("VX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  RgbImage* picture = nullptr;
  ASSERT_EQ(bmp_load((std::string(source) + "/monitor/Data/soccer.bmp").c_str(), 4096, &picture),
            BMP_OK);
  EXPECT_EQ(picture->sizeX, 512);
  EXPECT_EQ(picture->sizeY, 256);
  bmp_free(picture);
}

}  // namespace
