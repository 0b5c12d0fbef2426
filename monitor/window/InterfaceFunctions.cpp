// The main window's own operations: set-up of its text buffer, the log's
// Pause switch and the detail view of the selected log line.
#include "InterfaceFunctions.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include "Log.h"
#include "MainGui.h"

void MainGUI::init() {
  icmpDiscovery.setRetries(16);  // the "16" entry is set at start
  textBuffer = new Fl_Text_Buffer();
  text_display->buffer(textBuffer);
}

void MainGUI::posGUI() {}

void MainGUI::selectTolu() {}

void MainGUI::logPause() { logDisplay.pause(pause->value()); }

// Hex digits of a message line: 1-12 the header, 13-14 the display code,
// 15 on the payload bytes after it.
static const size_t kCodeLowDigit = 13;   // index of digit 14
static const size_t kPayloadDigits = 14;  // index of digit 15

// The name of a display code by its low hex digit; texts follow codes 6 to 8
// and the unnamed d, e and f.
static const char* codeName(char lowDigit, bool* hasText) {
  static const char* const names[] = {
      "Code: CODEClear",       "Code: CODELine",   "Code: CODEArea",       "Code: CODESetPixel",
      "Code: CODEInvertPixel", "Code: CODEMenu",   "Code: CODEPutChar",    "Code: CODEPutString",
      "Code: CODESetString",   "Code: CODESetPos", "Code: CODEKeyPressed", "Code: CODEImage",
      "Code: CODEVWPosition"};
  int code = ctob('0', lowDigit);
  *hasText = (code >= 6 && code <= 8) || code >= 13;
  return code <= 12 ? names[code] : 0;
}

void MainGUI::lineSelected() {
  msg_detail->clear();
  int selected = log_display->value();
  if (selected == 0) return;
  const char* text = log_display->text(selected);
  std::string line(text ? text : "");
  size_t tab = line.rfind('\t');
  if (tab == std::string::npos) return;  // a status line
  std::string header = line.substr(0, tab + 1);
  std::string hex = line.substr(tab + 1);
  if (hex.size() < kPayloadDigits) return;

  msg_detail->add("Type: To: From: Length:");
  msg_detail->add(header.c_str());
  msg_detail->add("\n");
  msg_detail->add(hex.c_str() + kPayloadDigits);

  bool hasText = false;
  const char* name = codeName(hex[kCodeLowDigit], &hasText);
  if (name) msg_detail->add(name);
  if (!hasText) return;

  // The payload after the code as characters, up to its first zero byte.
  std::string chars;
  for (size_t i = kPayloadDigits; i + 1 < hex.size(); i += 2) {
    unsigned char byte = ctob(hex[i], hex[i + 1]);
    if (byte == 0) break;
    char cell[3] = {(char)byte, ' ', 0};
    chars += cell;
  }
  printf("%s\n", chars.c_str());
  msg_detail->add(chars.c_str());
}

static unsigned char hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return 0;
}

unsigned char ctob(char high, char low) { return (hexValue(high) << 4) | hexValue(low); }
