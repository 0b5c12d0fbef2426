// Telemast's settings window: the radio module's COM port and baud rate, and
// Start, which hands them to the radio library and starts the radio network.
#ifndef MASTER_REMOTE_H
#define MASTER_REMOTE_H

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Round_Button.H>

#include "radio_types.h"

class master_remote {
 public:
  RadioIOParameters rp;
  int error;
  bool init_done;
  Fl_Double_Window* Settings;
  Fl_Box* Version;
  Fl_Output* status;

  master_remote();

 private:
  void cb_COM1_i(Fl_Round_Button*, void*);
  static void cb_COM1(Fl_Round_Button*, void*);
  void cb_COM2_i(Fl_Round_Button*, void*);
  static void cb_COM2(Fl_Round_Button*, void*);
  void cb_COM3_i(Fl_Round_Button*, void*);
  static void cb_COM3(Fl_Round_Button*, void*);
  void cb_COM4_i(Fl_Round_Button*, void*);
  static void cb_COM4(Fl_Round_Button*, void*);
  void cb_COM5_i(Fl_Round_Button*, void*);
  static void cb_COM5(Fl_Round_Button*, void*);
  void cb_COM6_i(Fl_Round_Button*, void*);
  static void cb_COM6(Fl_Round_Button*, void*);
  void cb_COM7_i(Fl_Round_Button*, void*);
  static void cb_COM7(Fl_Round_Button*, void*);
  void cb_COM8_i(Fl_Round_Button*, void*);
  static void cb_COM8(Fl_Round_Button*, void*);
  void cb_9600_i(Fl_Round_Button*, void*);
  static void cb_9600(Fl_Round_Button*, void*);
  void cb_19200_i(Fl_Round_Button*, void*);
  static void cb_19200(Fl_Round_Button*, void*);
  void cb_38400_i(Fl_Round_Button*, void*);
  static void cb_38400(Fl_Round_Button*, void*);
  void cb_115200_i(Fl_Round_Button*, void*);
  static void cb_115200(Fl_Round_Button*, void*);
  void cb__i(Fl_Group*, void*);
  static void cb_(Fl_Group*, void*);
  void cb_Start_i(Fl_Button*, void*);
  static void cb_Start(Fl_Button*, void*);

  // Shared by the eight port buttons and the four baud buttons.
  static master_remote* ownerOfButton(Fl_Widget* button);
};

#endif
