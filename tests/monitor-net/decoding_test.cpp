// Display commands decoded onto a real panel: every code, the four picture
// depths, a wrong depth, the pose report, short payloads and unterminated
// texts.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "../panel/display_cases.h"
#include "Robot.h"
#include "capture.h"
#include "link_pair.h"
#include "message.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

const Rgb kClear = {DualMode::kClearRed, DualMode::kClearGreen, DualMode::kClearBlue};

class Decoding : public ::testing::Test {
 protected:
  // A record without a worker: only its panel and pose are used. Records
  // are never freed, as in the program.
  Robot* robot = new Robot(5, in_addr{htonl(0x7F00000B)}, nullptr, false);
  Message* msg = new Message;

  ~Decoding() override { delete msg; }

  // Decodes one OS message whose payload is given; returns what it printed.
  std::string run(const Bytes& payload, int length = -1) {
    Bytes m = message(1, payload, length);
    memset(msg->rawCopy, 0, sizeof(msg->rawCopy));
    memcpy(msg->rawCopy, m.data(), std::min(m.size(), sizeof(msg->rawCopy)));
    msg->setHeader();
    return captureStdout([&] { msg->processOSMSG(robot); });
  }

  Rgb px(int r, int c) {
    unsigned char* p = robot->console->TextGraphics->lcdPixels[r][c];
    return {p[0], p[1], p[2]};
  }
  std::string row(int r) { return std::string(robot->console->TextGraphics->textLines[r], 16); }
  int countPixels(Rgb c, int r0, int r1, int c0, int c1) {
    int n = 0;
    for (int r = r0; r <= r1; r++)
      for (int k = c0; k <= c1; k++) n += px(r, k) == c;
    return n;
  }
};

TEST_F(Decoding, LineIsAFilledRectangleLikeArea) {
  for (int code : {1, 2}) {
    run(hex("00"));
    std::string out = run(Bytes{(unsigned char)code, 0x00, 0x00, 0x7F, 0x3F, 0x80});
    EXPECT_EQ(out, "message:" + std::to_string(code) + "\n");
    EXPECT_EQ(countPixels({128, 128, 128}, 0, 63, 0, 127), 64 * 128) << code;
  }
  run(hex("02 10 05 12 06 40"));  // x 16-18, y 5-6
  EXPECT_EQ(countPixels({64, 64, 64}, 5, 6, 16, 18), 6);
  EXPECT_EQ(px(4, 16), (Rgb{128, 128, 128}));
}

TEST_F(Decoding, ClearSetPixelAndText) {
  run(hex("00"));
  EXPECT_EQ(countPixels(kClear, 0, 63, 0, 127), 64 * 128);
  run(hex("03 3F 7F C8"));  // row 63, column 127
  EXPECT_EQ(px(63, 127), (Rgb{200, 200, 200}));

  run(hex("09 02 03"));
  run(hex("06 41"));
  EXPECT_EQ(row(2).substr(3, 1), "A");
  run(hex("07 48 69 00 58"));  // "Hi", the byte after the NUL is not text
  EXPECT_EQ(row(2).substr(3, 4), "AHi ");
  run(hex("08 05 01 4F 4B 00"));
  EXPECT_EQ(row(5).substr(0, 4), " OK ");
  run(hex("06 0A"));  // a new line, not a printable character
  int r, c;
  robot->console->LCD_GetPos(&r, &c);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(c, 0);
}

TEST_F(Decoding, IgnoredCodesOnlyPrintAndRedraw) {
  run(hex("00"));
  for (int code : {4, 5, 10, 13, 0x20, 0xFF}) {
    std::string out = run(Bytes{(unsigned char)code, 1, 2, 3, 4, 5, 6});
    char expect[32];
    snprintf(expect, sizeof(expect), "message:%x\n", code);
    EXPECT_EQ(out, expect);
  }
  EXPECT_EQ(countPixels(kClear, 0, 63, 0, 127), 64 * 128);
  EXPECT_EQ(row(0), std::string(16, ' '));
}

TEST_F(Decoding, Depth8GreyFillsTheCameraAreaOnly) {
  run(hex("02 00 00 7F 3F 11"));
  Bytes p = {11, 2};
  for (int k = 0; k < 4800; k++) p.push_back((unsigned char)(k % 251));
  run(p);
  EXPECT_EQ(px(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(px(59, 79), (Rgb{4799 % 251, 4799 % 251, 4799 % 251}));
  EXPECT_EQ(px(1, 3), (Rgb{83, 83, 83}));
  EXPECT_EQ(countPixels({0x11, 0x11, 0x11}, 60, 63, 0, 127), 4 * 128);
  EXPECT_EQ(countPixels({0x11, 0x11, 0x11}, 0, 59, 80, 127), 60 * 48);
}

TEST_F(Decoding, Depth24Colour) {
  Bytes p = {11, 0};
  for (int k = 0; k < 14400; k++) p.push_back((unsigned char)(k * 7));
  run(p);
  int k = 3 * (80 * 10 + 20);
  EXPECT_EQ(px(10, 20), (Rgb{(k * 7) & 255, ((k + 1) * 7) & 255, ((k + 2) * 7) & 255}));
  EXPECT_EQ(px(0, 0), (Rgb{0, 7, 14}));
}

TEST_F(Decoding, Depth4GreyBlocks) {
  Bytes p = {11, 3, 0xA5};
  p.resize(2 + 600, 0);
  run(p);
  for (int r : {0, 1}) {
    for (int c : {0, 1}) EXPECT_EQ(px(r, c), (Rgb{0xA0, 0xA0, 0xA0}));
    for (int c : {2, 3}) EXPECT_EQ(px(r, c), (Rgb{0x50, 0x50, 0x50}));
  }
  EXPECT_EQ(px(0, 4), (Rgb{0, 0, 0}));
}

TEST_F(Decoding, Depth12ColourBlocks) {
  Bytes p = {11, 1, 0x12, 0x34, 0x56};
  p.resize(2 + 1800, 0);
  run(p);
  for (int r : {0, 1}) {
    for (int c : {0, 1}) EXPECT_EQ(px(r, c), (Rgb{0x10, 0x20, 0x30}));
    for (int c : {2, 3}) EXPECT_EQ(px(r, c), (Rgb{0x40, 0x50, 0x60}));
  }
  EXPECT_EQ(px(2, 0), (Rgb{0, 0, 0}));
}

TEST_F(Decoding, WrongDepthDrawsNothing) {
  run(hex("00"));
  Bytes p = {11, 4};
  p.resize(2 + 14400, 0x33);
  EXPECT_EQ(run(p), "message:b\nImage depth incorrect 4\n");
  EXPECT_EQ(countPixels(kClear, 0, 63, 0, 127), 64 * 128);
}

TEST_F(Decoding, PoseReportSetsThePoseAndAppendsToTheFile) {
  char dir[] = "/tmp/vigilon-decoding-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  Bytes p = hex("0C DE AD BE EF 3F 80 00 00 40 00 00 00 40 49 0F DB");
  EXPECT_EQ(run(p), "message:c\ncodevwpos\n");
  EXPECT_EQ(run(p), "message:c\ncodevwpos\n");
  PositionType pos;
  robot->getPos(&pos);
  EXPECT_EQ(pos.x, 1.0f);
  EXPECT_EQ(pos.y, 2.0f);
  EXPECT_FLOAT_EQ(pos.phi, 3.1415927f);
  std::ifstream f("messagelog.txt");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "codevwpos\ncodevwpos\n");

  // A file that cannot be opened is not written; the pose is still set.
  unlink("messagelog.txt");
  ASSERT_EQ(mkdir("messagelog.txt", 0700), 0);
  EXPECT_EQ(run(hex("0C 00 00 00 00 C0 00 00 00 00 00 00 00 00 00 00 00")),
            "message:c\ncodevwpos\n");
  robot->getPos(&pos);
  EXPECT_EQ(pos.x, -2.0f);
  EXPECT_EQ(pos.y, 0.0f);
  rmdir("messagelog.txt");
  ASSERT_EQ(chdir(old), 0);
  rmdir(dir);
}

// Payloads shorter than their code's layout are ignored with one line; the
// bytes left in the copy by an earlier, longer message are never used.
TEST_F(Decoding, ShortPayloadsAreIgnored) {
  Bytes junk(40, 0x77);
  junk[0] = 7;
  run(junk);  // leaves 0x77 bytes behind in the copy
  run(hex("00"));
  struct Case {
    const char* payload;
  } cases[] = {{"01 00 00 7F"}, {"02 00 00 7F 3F"}, {"03 01 01"},      {"06"}, {"08 01"}, {"09 01"},
               {"0B"},          {"0B 02 01 02"},    {"0C 3F 80 00 00"}};
  for (const Case& c : cases) {
    std::string out = run(hex(c.payload));
    int lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_EQ(lines, 2) << c.payload << ": " << out;  // "message:%x" and one more
    EXPECT_NE(out.find("short command"), std::string::npos) << c.payload;
  }
  EXPECT_EQ(countPixels(kClear, 0, 63, 0, 127), 64 * 128);
  EXPECT_EQ(row(0), std::string(16, ' '));
  PositionType pos;
  robot->getPos(&pos);
  EXPECT_EQ(pos.x, 0.0f);
}

TEST_F(Decoding, TextsEndWithThePayload) {
  run(hex("00"));
  // Length 3: "AB" and no NUL; the 0x77 bytes behind it must not show.
  Bytes b(60, 0x77);
  b[0] = 7;
  b[1] = 'A';
  b[2] = 'B';
  run(b, 3);
  EXPECT_EQ(row(0).substr(0, 3), "AB ");

  // A text as long as the copy holds, without a NUL anywhere.
  Bytes whole(TCPMSGMAXLEN - 6, 'x');
  whole[0] = 8;
  whole[1] = 7;
  whole[2] = 0;
  run(whole, 60000);
  std::string all;
  for (int r = 0; r < 8; r++) all += row(r);
  EXPECT_NE(all.find('x'), std::string::npos);
  EXPECT_EQ(all.find('w'), std::string::npos);
}

// The cases both monitors decode alike, each as an OS message on the link.
TEST(SharedDisplayCases, AsLinkMessages) {
  Robot* robot = nullptr;
  Message* msg = new Message;
  runDisplayCases(
      [&] {
        robot = new Robot(6, in_addr{htonl(0x7F00000C)}, nullptr,
                          false);  // never freed, as in the program
        return robot->console;
      },
      [&](KibConsole*, const std::vector<int>& payload) {
        Bytes m = message(1, Bytes(payload.begin(), payload.end()));
        memset(msg->rawCopy, 0, sizeof(msg->rawCopy));
        memcpy(msg->rawCopy, m.data(), m.size());
        msg->setHeader();
        captureStdout([&] { msg->processOSMSG(robot); });
      });
  delete msg;
}

}  // namespace
