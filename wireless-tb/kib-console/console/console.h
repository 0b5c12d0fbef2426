// The window of one robot console panel: a picture of the controller board with
// the display widget over its display window, four key buttons, the panel's
// number and a zoom switch. Built in the toolkit's generated-callback form.
#ifndef CONSOLE_H
#define CONSOLE_H

#include <atomic>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Pixmap.H>

#include "dualmode.h"
#include "vantix_types.h"

extern Fl_Pixmap image_KibBck;
extern Fl_Pixmap image_KibButton;

class Console {
 public:
  int console_id;
  // Written by the key buttons on the GUI thread, taken by KEY_Read on any
  // thread in one exchange with 0, so a press is never lost or seen twice.
  std::atomic<BYTE> keypress;
  Fl_Double_Window* LCD;
  Fl_Box* ImageBox;
  Fl_Button* RedButton1;
  Fl_Button* GreenButton2;
  Fl_Button* YellowButton3;
  Fl_Button* BlueButton4;
  DualMode* TextGraphics;
  Fl_Output* Robot_id;
  Fl_Light_Button* zoombutton;

  explicit Console(int id);
  int shown();

  // Stores a key press for KEY_Read and tells the owner's notifier, if one is
  // set, so a thread that waits for keys need not poll the byte.
  void storeKey(BYTE code);
  // notify(arg) is called on the GUI thread after each key is stored. Set it
  // on the GUI thread before the first key can arrive; null: no call.
  void setKeyNotifier(void (*notify)(void*), void* arg);

 private:
  char idText[16];
  void (*keyNotify)(void*);
  void* keyNotifyArg;
  void cb_LCD_i(Fl_Double_Window*, void*);
  static void cb_LCD(Fl_Double_Window*, void*);
  void cb_RedButton1_i(Fl_Button*, void*);
  static void cb_RedButton1(Fl_Button*, void*);
  void cb_GreenButton2_i(Fl_Button*, void*);
  static void cb_GreenButton2(Fl_Button*, void*);
  void cb_YellowButton3_i(Fl_Button*, void*);
  static void cb_YellowButton3(Fl_Button*, void*);
  void cb_BlueButton4_i(Fl_Button*, void*);
  static void cb_BlueButton4(Fl_Button*, void*);
  void cb_zoombutton_i(Fl_Light_Button*, void*);
  static void cb_zoombutton(Fl_Light_Button*, void*);
};

#endif
