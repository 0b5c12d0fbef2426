// A received message: header extraction, the writer of outgoing messages, and
// what the link adds to the panel's display-command decoder: whole pictures,
// pose reports and the lines printed for each command.
#include "message.h"

#include <string.h>

#include "Robot.h"
#include "display_decoder.h"
#include "kibconsole.h"

// ============================================================================
// Message
// ============================================================================

Message::Message()
    : start(0), type(0), to(0), from(0), lengthHigh(0), lengthLow(0), length(0), logFile(nullptr) {
  // Zero, so nothing is ever decoded from bytes no robot sent.
  memset(rawCopy, 0, sizeof(rawCopy));
}

void Message::setHeader() {
  type = rawCopy[1];
  to = rawCopy[2];
  from = rawCopy[3];
  lengthHigh = rawCopy[4];
  lengthLow = rawCopy[5];
  length = read_be16(rawCopy + 4);
}

int Message::sendMSG(unsigned char type, unsigned char to, unsigned char from, int length,
                     unsigned char* payload, unsigned char* out) {
  out[0] = START_BYTE;
  out[1] = type;
  out[2] = to;
  out[3] = from;
  write_be16(out + 4, (unsigned short)length);
  if (length > 0) memcpy(out + TCPHEADERLEN, payload, (size_t)length);
  return length + TCPHEADERLEN;
}

void Message::getMSG() {}

int Message::payloadInCopy() const {
  int held = TCPMSGMAXLEN - TCPHEADERLEN;
  return length < held ? length : held;
}

// ============================================================================
// Display commands
// ============================================================================

namespace {

static_assert(CAMERA_ROWS * CAMERA_COLS * 3 + 2 <= TCPMSGMAXLEN - TCPHEADERLEN,
              "a 24-bit picture fits the copy");

void shortCommand(int code, int need, int got) {
  printf("short command %d ignored: %d payload bytes, %d needed\n", code, got, need);
}

// Over the TCP link a picture comes whole, and a robot reports its pose.
class LinkDisplay : public DisplayMonitor {
 public:
  LinkDisplay(Message* msg, Robot* robot) : msg(msg), robot(robot) {}

  int imageHeaderLength() const override { return 2; }

  void drawImage(KibConsole* k, const BYTE* p, int n) override {
    int depth = p[1];
    if (depth > DEPTH4) {
      printf("Image depth incorrect %d\n", depth);
      return;
    }
    if (n < 2 + whole_picture_bytes(depth)) {
      shortCommand(CODEImage, 2 + whole_picture_bytes(depth), n);
      return;
    }
    draw_whole_picture(k, depth, p + 2);
  }

  int poseLength() const override { return 17; }

  void pose(const BYTE* p, int) override {
    msg->logFile = fopen("messagelog.txt", "a");
    printf("codevwpos\n");
    if (msg->logFile) fputs("codevwpos\n", msg->logFile);
    robot->setPos(read_be_float(p + 5), read_be_float(p + 9), read_be_float(p + 13));
    if (msg->logFile) fclose(msg->logFile);
    msg->logFile = nullptr;
    robot->poseChanged();
  }

 private:
  Message* msg;
  Robot* robot;
};

}  // namespace

int Message::processOSMSG(Robot* robot) {
  const BYTE* p = rawCopy + TCPHEADERLEN;
  int n = payloadInCopy();
  KibConsole* panel = robot->console;
  if (n <= 0) {
    printf("empty display command ignored\n");
    return 0;
  }
  printf("message:%x\n", p[0]);
  LinkDisplay link(this, robot);
  if (decode_display_command(panel, p, n, link) == DISPLAY_SHORT)
    shortCommand(p[0], display_command_length(p[0], link), n);
  // A display command changes the display only: its area of the panel is
  // drawn again, not the whole board (thousands of pictures a second).
  panel->TextGraphics->damageArea();
  return 0;
}
