// Vigilon's main window: the robot map with its 16 slots, the 3-D field view
// with its two rollers, the menu bar, the message log with its detail view, the
// Refresh button, and the About window.
#ifndef VIGILON_MAIN_GUI_H
#define VIGILON_MAIN_GUI_H

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_Roller.H>

#include "EnvironmentView.h"
#include "ICMP.h"
#include "InterfaceFunctions.h"
#include "Robot.h"

// Only pointers here: their headers bring in X11, which the files that
// include this one do not need.
class Fl_Text_Buffer;
class Fl_Text_Display;

extern Fl_Pixmap image_background;
extern Fl_Pixmap image_dravik;
extern Fl_Pixmap image_dravik_small;
extern Fl_Pixmap image_line_short;
extern Fl_Pixmap image_line;

// The slot buttons' callbacks are alike but for their slot number.
#define VIGILON_SLOT_CALLBACK(n)          \
  void cb_robo##n##_i(Fl_Button*, void*); \
  static void cb_robo##n(Fl_Button*, void*);

class MainGUI : public AppInterface, public RobotWindow {
 public:
  enum { kSlots = 16 };

  Fl_Text_Buffer* textBuffer;
  Fl_Button* robo[kSlots];
  Fl_Output* robo_ip[kSlots];
  Fl_Box* robo_line[kSlots];
  int cursor;  // the mouse cursor discovery shows while it runs
  ICMP icmpDiscovery;

  MainGUI();
  Fl_Double_Window* win;

 private:
  void cb_win_i(Fl_Double_Window*, void*);
  static void cb_win(Fl_Double_Window*, void*);
  void cb_Refresh_i(Fl_Button*, void*);
  static void cb_Refresh(Fl_Button*, void*);

 public:
  Fl_Group* map_group;
  Fl_Button* robo0;
  Fl_Button* robo1;
  Fl_Button* robo2;
  Fl_Button* robo3;
  Fl_Button* robo4;
  Fl_Button* robo5;
  Fl_Button* robo6;
  Fl_Button* robo7;
  Fl_Button* robo8;
  Fl_Button* robo9;
  Fl_Button* robo10;
  Fl_Button* robo11;
  Fl_Button* robo12;
  Fl_Button* robo13;
  Fl_Button* robo14;
  Fl_Button* robo15;

 private:
  VIGILON_SLOT_CALLBACK(0)
  VIGILON_SLOT_CALLBACK(1)
  VIGILON_SLOT_CALLBACK(2)
  VIGILON_SLOT_CALLBACK(3)
  VIGILON_SLOT_CALLBACK(4)
  VIGILON_SLOT_CALLBACK(5)
  VIGILON_SLOT_CALLBACK(6)
  VIGILON_SLOT_CALLBACK(7)
  VIGILON_SLOT_CALLBACK(8)
  VIGILON_SLOT_CALLBACK(9)
  VIGILON_SLOT_CALLBACK(10)
  VIGILON_SLOT_CALLBACK(11)
  VIGILON_SLOT_CALLBACK(12)
  VIGILON_SLOT_CALLBACK(13)
  VIGILON_SLOT_CALLBACK(14)
  VIGILON_SLOT_CALLBACK(15)
  // Opens the panel of the robot in map slot n, when there is one.
  void openSlot(int n);

 public:
  Fl_Output* robo_ip0;
  Fl_Output* robo_ip1;
  Fl_Output* robo_ip2;
  Fl_Output* robo_ip3;
  Fl_Output* robo_ip4;
  Fl_Output* robo_ip5;
  Fl_Output* robo_ip6;
  Fl_Output* robo_ip7;
  Fl_Output* robo_ip8;
  Fl_Output* robo_ip9;
  Fl_Output* robo_ip10;
  Fl_Output* robo_ip11;
  Fl_Output* robo_ip12;
  Fl_Output* robo_ip13;
  Fl_Output* robo_ip14;
  Fl_Output* robo_ip15;
  Fl_Box* robo_line0;
  Fl_Box* robo_line1;
  Fl_Box* robo_line2;
  Fl_Box* robo_line3;
  Fl_Box* robo_line4;
  Fl_Box* robo_line5;
  Fl_Box* robo_line6;
  Fl_Box* robo_line7;
  Fl_Box* robo_line8;
  Fl_Box* robo_line9;
  Fl_Box* robo_line10;
  Fl_Box* robo_line11;
  Fl_Box* robo_line12;
  Fl_Box* robo_line13;
  Fl_Box* robo_line14;
  Fl_Box* robo_line15;
  EnvironmentView* view;
  Fl_Roller* v_roller;

 private:
  void cb_v_roller_i(Fl_Roller*, void*);
  static void cb_v_roller(Fl_Roller*, void*);

 public:
  Fl_Roller* h_roller;

 private:
  void cb_h_roller_i(Fl_Roller*, void*);
  static void cb_h_roller(Fl_Roller*, void*);

 public:
  Fl_Menu_Bar* menu_bar;
  static Fl_Menu_Item menu_menu[];
  static Fl_Menu_Item* const m_file;
  static Fl_Menu_Item* const m_exit;

 private:
  void cb_m_exit_i(Fl_Menu_*, void*);
  static void cb_m_exit(Fl_Menu_*, void*);

 public:
  static Fl_Menu_Item* const m_settings;
  static Fl_Menu_Item* const m_logfile;
  static Fl_Menu_Item* const m_retries;
  static Fl_Menu_Item* const m_retries16;

 private:
  void cb_m_retries16_i(Fl_Menu_*, void*);
  static void cb_m_retries16(Fl_Menu_*, void*);

 public:
  static Fl_Menu_Item* const m_retries32;

 private:
  void cb_m_retries32_i(Fl_Menu_*, void*);
  static void cb_m_retries32(Fl_Menu_*, void*);

 public:
  static Fl_Menu_Item* const m_retries64;

 private:
  void cb_m_retries64_i(Fl_Menu_*, void*);
  static void cb_m_retries64(Fl_Menu_*, void*);

 public:
  static Fl_Menu_Item* const m_refresh;

 private:
  void cb_m_refresh_i(Fl_Menu_*, void*);
  static void cb_m_refresh(Fl_Menu_*, void*);

 public:
  static Fl_Menu_Item* const m_info;

 private:
  void cb_m_info_i(Fl_Menu_*, void*);
  static void cb_m_info(Fl_Menu_*, void*);

 public:
  Fl_Group* log_group;
  Fl_Box* type_box;
  Fl_Box* to_box;
  Fl_Box* from_box;
  Fl_Box* length_box;
  Fl_Box* message_box;
  Fl_Text_Display* text_display;
  Fl_Browser* log_display;

 private:
  void cb_log_display_i(Fl_Browser*, void*);
  static void cb_log_display(Fl_Browser*, void*);

 public:
  Fl_Check_Button* pause;

 private:
  void cb_pause_i(Fl_Check_Button*, void*);
  static void cb_pause(Fl_Check_Button*, void*);

 public:
  Fl_Browser* msg_detail;
  Fl_Double_Window* about;

 private:
  void cb_OK_i(Fl_Button*, void*);
  static void cb_OK(Fl_Button*, void*);

 public:
  // RobotWindow: the robot map and the field view (RobotMap.cpp).
  void slotTaken(int n, in_addr address) override;
  void slotFreed(int n) override;
  void poseChanged(Robot* robot) override;

  // AppInterface. refresh() is discovery and lives in Discovery.cpp.
  void init() override;
  void refresh() override;
  void posGUI() override;
  void selectTolu() override;
  void lineSelected() override;
  void logPause() override;
};

#undef VIGILON_SLOT_CALLBACK

#endif
