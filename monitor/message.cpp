// A received message: header extraction, the writer of outgoing messages and
// the decoder of display commands and position reports.
#include "message.h"

#include <string.h>

#include "MainGui.h"
#include "Robot.h"
#include "kibconsole.h"

// ============================================================================
// Byte order: the link is big-endian, read and written byte by byte
// ============================================================================

unsigned short read_be16(const BYTE* p) { return (unsigned short)((p[0] << 8) | p[1]); }

// Builds the 32 bits most significant byte first, whatever the host's byte order, then copies them
// bit for bit into a float. For example, 3F 80 00 00 gives 1.0.
float read_be_float(const BYTE* p) {
  uint32_t bits = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
  float f;
  static_assert(sizeof(f) == sizeof(bits), "IEEE-754 single precision");
  memcpy(&f, &bits, sizeof(f));
  return f;
}

// High byte first. For example, 300 (0x012C) is written as 01 2C.
void write_be16(BYTE* p, unsigned short v) {
  p[0] = (BYTE)(v >> 8);
  p[1] = (BYTE)v;
}

// The inverse of read_be_float: the float's bits go into an integer, and its bytes are stored high
// first.
void write_be_float(BYTE* p, float v) {
  uint32_t bits;
  memcpy(&bits, &v, sizeof(bits));
  p[0] = (BYTE)(bits >> 24);
  p[1] = (BYTE)(bits >> 16);
  p[2] = (BYTE)(bits >> 8);
  p[3] = (BYTE)bits;
}

// ============================================================================
// Message
// ============================================================================

Message::Message()
    : start(0), type(0), to(0), from(0), lengthHigh(0), lengthLow(0), length(0), logFile(nullptr) {
  // Zero, so nothing is ever decoded from bytes no robot sent.
  memset(rawCopy, 0, sizeof(rawCopy));
}

// Must follow a copy into rawCopy. Byte 0, the start byte, is neither checked nor stored. Bytes 4
// and 5 give the length, e.g. 01 2C gives 300.
void Message::setHeader() {
  type = rawCopy[1];
  to = rawCopy[2];
  from = rawCopy[3];
  lengthHigh = rawCopy[4];
  lengthLow = rawCopy[5];
  length = read_be16(rawCopy + 4);
}

// With length 0 the payload is never read. The result is the number of bytes to send, e.g. 8 for a
// 2-byte key payload.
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

// The header may claim more payload than rawCopy holds. Decoders use this cap so they never read
// past the copy.
int Message::payloadInCopy() const {
  int held = TCPMSGMAXLEN - TCPHEADERLEN;
  return length < held ? length : held;
}

// ============================================================================
// Display commands
// ============================================================================

namespace {

// Payload bytes each code needs, its code byte included; 1 for the codes that
// carry nothing or are ignored.
int layoutLength(int code) {
  // Checked before any argument byte is read. For example, CODEArea needs the code byte plus five
  // arguments, which makes 6.
  switch (code) {
    case CODELine:
    case CODEArea: return 6;
    case CODESetPixel: return 4;
    case CODEPutChar: return 2;
    case CODESetString:
    case CODESetPos: return 3;
    // Covers only the code and depth bytes. The picture data is checked later against
    // pictureBytes.
    case CODEImage: return 2;
    // The code byte, four bytes the decoder never reads, then three 4-byte floats at offsets 5, 9
    // and 13, ending at 17.
    case CODEVWPosition: return 17;
    default: return 1;
  }
}

// Data bytes of a whole 60 x 80 picture per depth.
int pictureBytes(int depth) {
  // Indexed by depth, so depth must be 0 to 3. For 60 x 80 the entries are 14400, 1800, 4800 and
  // 600 bytes.
  static const int bytes[4] = {CAMERA_ROWS * CAMERA_COLS * 3, CAMERA_ROWS * CAMERA_COLS * 3 / 8,
                               CAMERA_ROWS * CAMERA_COLS, CAMERA_ROWS * CAMERA_COLS / 8};
  return bytes[depth];
}
// Without this, a 24-bit picture and its code and depth bytes could never pass the size check in
// processOSMSG.
static_assert(CAMERA_ROWS * CAMERA_COLS * 3 + 2 <= TCPMSGMAXLEN - TCPHEADERLEN,
              "a 24-bit picture fits the copy");

void shortCommand(int code, int need, int got) {
  printf("short command %d ignored: %d payload bytes, %d needed\n", code, got, need);
}

// The text from payload byte `first` to its NUL or the end of the payload.
void copyText(const BYTE* payload, int n, int first, char* out) {
  // Stops at a NUL or at payload byte n, whichever comes first, and always terminates out. If
  // first is n or more, out is empty.
  int len = 0;
  while (first + len < n && payload[first + len] != 0) {
    out[len] = (char)payload[first + len];
    len++;
  }
  out[len] = 0;
}

// d must hold pictureBytes(depth) bytes; processOSMSG checks this before the call.
void drawPicture(KibConsole* panel, int depth, const BYTE* d) {
  switch (depth) {
    case DEPTH24:
      for (int r = 0; r < CAMERA_ROWS; r++)
        for (int c = 0; c < CAMERA_COLS; c++) {
          // Row-major, three bytes per pixel, passed in the order they are stored.
          const BYTE* px = d + 3 * (CAMERA_COLS * r + c);
          panel->LCD_SetColorPixel(r, c, px[0], px[1], px[2]);
        }
      break;
    case DEPTH8:
      for (int r = 0; r < CAMERA_ROWS; r++)
        for (int c = 0; c < CAMERA_COLS; c++) panel->LCD_SetPixel(r, c, d[CAMERA_COLS * r + c]);
      break;
    case DEPTH12:
    case DEPTH4:
      // Half resolution: block row br covers pixel rows 2br and 2br+1; block
      // pair bp covers columns 4bp to 4bp+3, two blocks of two columns.
      for (int br = 0; br < CAMERA_ROWS / 2; br++)
        for (int bp = 0; bp < CAMERA_COLS / 4; bp++) {
          int rgb[2][3];
          if (depth == DEPTH12) {
            // Three bytes per block pair, 4 bits per channel. With 80 columns a block row has 20
            // pairs, so br 1, bp 2 reads bytes 66 to 68.
            const BYTE* b = d + 3 * (CAMERA_COLS / 4 * br + bp);
            // Each nibble becomes a channel's high four bits, so the brightest value is 240, not
            // 255.
            rgb[0][0] = b[0] & 0xF0;
            rgb[0][1] = (b[0] & 0x0F) << 4;
            rgb[0][2] = b[1] & 0xF0;
            rgb[1][0] = (b[1] & 0x0F) << 4;
            rgb[1][1] = b[2] & 0xF0;
            rgb[1][2] = (b[2] & 0x0F) << 4;
          } else {
            // One byte per block pair: the high nibble is the left block's grey, the low nibble
            // the right block's.
            BYTE b = d[CAMERA_COLS / 4 * br + bp];
            rgb[0][0] = b & 0xF0;
            rgb[1][0] = (b & 0x0F) << 4;
          }
          for (int dr = 0; dr < 2; dr++)
            for (int dc = 0; dc < 4; dc++) {
              // Columns dc 0 and 1 take the left block, dc 2 and 3 the right.
              const int* v = rgb[dc / 2];
              int r = 2 * br + dr, c = 4 * bp + dc;
              if (depth == DEPTH12)
                panel->LCD_SetColorPixel(r, c, v[0], v[1], v[2]);
              else
                panel->LCD_SetPixel(r, c, v[0]);
            }
        }
      break;
  }
}

}  // namespace

int Message::processOSMSG(Robot* robot) {
  const BYTE* p = rawCopy + TCPHEADERLEN;
  int n = payloadInCopy();
  // -1 marks an empty payload, since no real code byte can be negative.
  int code = n > 0 ? p[0] : -1;
  KibConsole* panel = robot->console;

  if (code < 0) {
    printf("empty display command ignored\n");
    return 0;
  }
  printf("message:%x\n", code);
  int need = layoutLength(code);
  // For example, CODEArea with 4 payload bytes prints "4 payload bytes, 6 needed" and draws
  // nothing.
  if (n < need) {
    shortCommand(code, need, n);
    panel->LCD->redraw();
    return 0;
  }

  // Holds any text copyText can produce: at most n characters plus the NUL, and n never exceeds
  // TCPMSGMAXLEN - TCPHEADERLEN.
  char text[TCPMSGMAXLEN];
  switch (code) {
    case CODEClear: panel->LCD_Clear(); break;
    case CODELine:  // drawn as a filled rectangle, as the robots expect
    case CODEArea: panel->LCD_Area(p[1], p[2], p[3], p[4], p[5]); break;
    case CODESetPixel: panel->LCD_SetPixel(p[1], p[2], p[3]); break;
    case CODEPutChar: panel->LCD_PutChar((char)p[1]); break;
    case CODEPutString:
      copyText(p, n, 1, text);
      panel->LCD_PutString(text);
      break;
    case CODESetString:
      copyText(p, n, 3, text);
      panel->LCD_SetString(p[1], p[2], text);
      break;
    case CODESetPos: panel->LCD_SetPos(p[1], p[2]); break;
    case CODEImage: {
      int depth = p[1];
      // This check has to come first, because pictureBytes indexes its table with the depth.
      if (depth > DEPTH4) {
        printf("Image depth incorrect %d\n", depth);
        break;
      }
      if (n < 2 + pictureBytes(depth)) {
        shortCommand(code, 2 + pictureBytes(depth), n);
        break;
      }
      drawPicture(panel, depth, p + 2);
      break;
    }
    case CODEVWPosition: {
      // Opened and closed for each report, so every line reaches the file at once. If the file
      // fails to open, only the log line is skipped.
      logFile = fopen("messagelog.txt", "a");
      printf("codevwpos\n");
      if (logFile) fputs("codevwpos\n", logFile);
      // x, y and phi in that order, each a big-endian float.
      robot->setPos(read_be_float(p + 5), read_be_float(p + 9), read_be_float(p + 13));
      if (logFile) fclose(logFile);
      logFile = nullptr;
      // The map view is redrawn only when the robot has a GUI with a view.
      if (robot->mainGui && robot->mainGui->view) robot->mainGui->view->redraw();
      break;
    }
    default: break;  // invert pixel, menu, key pressed and unknown codes
  }
  // Reached by every case, the ignored ones and rejected pictures included.
  panel->LCD->redraw();
  return 0;
}
