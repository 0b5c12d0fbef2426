/*
 * Builds the settings window and keeps the chosen port and baud index in rp. Each radio button's
 * static callback reaches the master_remote through the window's user data and writes one field of
 * rp. Start hands rp to the radio library with RADIOSetIoctl, then calls RADIOInit, and sets
 * init_done only when that succeeds; main waits on init_done before its loop. The constructor must
 * finish before any callback runs, since it stores the user data that the callbacks read.
 */
#include "master_remote.h"

#include "stubs.h"

// The serial interface numbers of COM1 to COM8 and the baud indices offered.
enum { COM1_INTERFACE = 30 };
enum { SPEED_9600 = 0, SPEED_19200 = 1, SPEED_38400 = 2, SPEED_115200 = 4 };

// The button's parent is its group and the group's parent is Settings, which holds this object; a
// port or baud button moved out of its group would break the lookup.
master_remote* master_remote::ownerOfButton(Fl_Widget* button) {
  return (master_remote*)(button->parent()->parent()->user_data());
}

// Port k sets rp.interface to 29 + k, so COM1 gives 30, matching COM1_INTERFACE, and COM8 gives
// 37.
#define PORT_CALLBACK(k)                                                                \
  void master_remote::cb_COM##k##_i(Fl_Round_Button*, void*) { rp.interface = 29 + k; } \
  void master_remote::cb_COM##k(Fl_Round_Button* o, void* v) {                          \
    ownerOfButton(o)->cb_COM##k##_i(o, v);                                              \
  }
PORT_CALLBACK(1)
PORT_CALLBACK(2)
PORT_CALLBACK(3)
PORT_CALLBACK(4)
PORT_CALLBACK(5)
PORT_CALLBACK(6)
PORT_CALLBACK(7)
PORT_CALLBACK(8)
#undef PORT_CALLBACK

#define SPEED_CALLBACK(baud, index)                                                \
  void master_remote::cb_##baud##_i(Fl_Round_Button*, void*) { rp.speed = index; } \
  void master_remote::cb_##baud(Fl_Round_Button* o, void* v) {                     \
    ownerOfButton(o)->cb_##baud##_i(o, v);                                         \
  }
SPEED_CALLBACK(9600, SPEED_9600)
SPEED_CALLBACK(19200, SPEED_19200)
SPEED_CALLBACK(38400, SPEED_38400)
SPEED_CALLBACK(115200, SPEED_115200)
#undef SPEED_CALLBACK

void master_remote::cb__i(Fl_Group*, void*) { rp.speed = SPEED_115200; }
// The group's parent is Settings itself, so only one parent() step is needed here.
void master_remote::cb_(Fl_Group* o, void* v) {
  ((master_remote*)(o->parent()->user_data()))->cb__i(o, v);
}

// init_done is cleared first, so a Start that fails after an earlier success leaves it false;
// error keeps RADIOInit's result.
void master_remote::cb_Start_i(Fl_Button*, void*) {
  init_done = false;
  RADIOSetIoctl(rp);
  error = RADIOInit();
  if (error) {
    status->value("error");
  } else {
    status->value("done");
    init_done = true;
  }
}
void master_remote::cb_Start(Fl_Button* o, void* v) {
  ((master_remote*)(o->parent()->user_data()))->cb_Start_i(o, v);
}

master_remote::master_remote() {
  init_done = false;
  error = 0;
  rp = RadioIOParameters();
  // The library fills its own defaults first; the three fields set next then overwrite them to
  // match the preselected buttons.
  RADIOGetIoctl(&rp);
  rp.interface = COM1_INTERFACE;
  rp.speed = SPEED_115200;
  rp.debug = 0;

  Settings = new Fl_Double_Window(348, 247, "Zentor Remote Control");
  Settings->box(FL_UP_BOX);
  Settings->color(FL_LIGHT1);
  // The callbacks depend on this pointer to find the object.
  Settings->user_data((void*)(this));
  {
    Fl_Box* o = new Fl_Box(70, 6, 195, 27, "Zentor Remote Control");
    o->labelfont(1);
    o->labelsize(16);
    o->align(Fl_Align(FL_ALIGN_CLIP | FL_ALIGN_WRAP));
  }
  Version = new Fl_Box(297, 15, 35, 25, "V2.0");
  {
    Fl_Box* o = new Fl_Box(25, 47, 65, 23, "Interface");
    o->align(Fl_Align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE));
  }
  {
    Fl_Group* o = new Fl_Group(26, 68, 105, 132);
    static const char* const labels[8] = {"COM1", "COM2", "COM3", "COM4",
                                          "COM5", "COM6", "COM7", "COM8"};
    // Entry k must match labels[k]; a swap would label one port and set another.
    static Fl_Callback* const callbacks[8] = {
        (Fl_Callback*)cb_COM1, (Fl_Callback*)cb_COM2, (Fl_Callback*)cb_COM3, (Fl_Callback*)cb_COM4,
        (Fl_Callback*)cb_COM5, (Fl_Callback*)cb_COM6, (Fl_Callback*)cb_COM7, (Fl_Callback*)cb_COM8};
    for (int k = 0; k < 8; k++) {
      Fl_Round_Button* b = new Fl_Round_Button(26, 68 + 16 * k, 20, 20, labels[k]);
      b->type(FL_RADIO_BUTTON);
      b->down_box(FL_ROUND_DOWN_BOX);
      b->callback(callbacks[k]);
      // COM1 is preselected because the constructor already set rp.interface to COM1_INTERFACE.
      if (k == 0) b->value(1);
    }
    o->end();
  }
  {
    Fl_Box* o = new Fl_Box(108, 48, 65, 20, "Baud rate");
    o->align(Fl_Align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE));
  }
  {
    Fl_Group* o = new Fl_Group(109, 68, 76, 74);
    o->callback((Fl_Callback*)cb_);
    static const char* const labels[4] = {"9600", "19200", "38400", "115200"};
    static Fl_Callback* const callbacks[4] = {(Fl_Callback*)cb_9600, (Fl_Callback*)cb_19200,
                                              (Fl_Callback*)cb_38400, (Fl_Callback*)cb_115200};
    for (int k = 0; k < 4; k++) {
      Fl_Round_Button* b = new Fl_Round_Button(109, 68 + 16 * k, 20, 20, labels[k]);
      b->type(FL_RADIO_BUTTON);
      b->down_box(FL_ROUND_DOWN_BOX);
      b->callback(callbacks[k]);
      // 115200 is preselected to match rp.speed = SPEED_115200.
      if (k == 3) b->value(1);
    }
    o->end();
  }
  {
    Fl_Button* o = new Fl_Button(215, 77, 115, 35, "Start");
    o->labelfont(1);
    o->callback((Fl_Callback*)cb_Start);
  }
  status = new Fl_Output(25, 216, 310, 19, "Status:");
  status->textsize(12);
  status->align(Fl_Align(FL_ALIGN_TOP | FL_ALIGN_LEFT));
  Settings->end();
}
