// The controller's shared types and numbers: what the robots, the two monitors
// and the radio library agree on. Every multi-byte field on the wire is
// big-endian and is read and written byte by byte, never through a cast.
#ifndef VANTIX_TYPES_H
#define VANTIX_TYPES_H

typedef unsigned char BYTE;

// Camera pictures: 60 x 80 inside a one-pixel border.
enum { imagerows = 62, imagecolumns = 82 };
typedef BYTE image[imagerows][imagecolumns];
typedef BYTE colimage[imagerows][imagecolumns][3];

typedef float meter;
typedef float radians;

typedef struct {
  meter x;
  meter y;
  radians phi;
} PositionType;

// Stations of the radio network; Vigilon numbers robots by address instead.
enum {
  MAXKIB = 16,     // stations 0 to 15
  PCID = 0,        // the PC
  BROADCAST = 255  // every station
};

// First byte of every TCP message and of every radio frame after its preamble.
enum { START_BYTE = 0xC6 };

// Message types: the first header field after the start byte.
enum MessageType { TOKEN = 0, OS = 1, USER = 2, SYNC = 3, WILDCARD = 4, ADDNEW = 5 };

// Display codes: the first payload byte of an OS message.
enum DisplayCode {
  CODEClear = 0,
  CODELine = 1,
  CODEArea = 2,
  CODESetPixel = 3,
  CODEInvertPixel = 4,
  CODEMenu = 5,
  CODEPutChar = 6,
  CODEPutString = 7,
  CODESetString = 8,
  CODESetPos = 9,
  CODEKeyPressed = 10,
  CODEImage = 11,
  CODEVWPosition = 12
};

// Picture depths of CODEImage.
enum ImageDepth { DEPTH24 = 0, DEPTH12 = 1, DEPTH8 = 2, DEPTH4 = 3 };

// The four panel keys; 0 means no key.
// (Not named KeyCode: the X11 headers the toolkit pulls in take that name.)
enum PanelKey { KeyNone = 0, KeyRed = 0x01, KeyGreen = 0x04, KeyYellow = 0x10, KeyBlue = 0x40 };

// Panel geometry.
enum {
  LCD_TEXT_ROWS = 8,
  LCD_TEXT_COLS = 16,
  LCD_MENU_ROW = 7,
  LCD_PIXEL_ROWS = 64,
  LCD_PIXEL_COLS = 128,
  CAMERA_ROWS = 60,
  CAMERA_COLS = 80
};

#endif
