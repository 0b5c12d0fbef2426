// The main window and the About window, in the toolkit's generated-callback
// form: each widget with an action has a static cb_X that finds the MainGUI
// through a window's user data and calls cb_X_i.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include "MainGui.h"
#include "Robot.h"
#include "WindowHooks.h"
#include "kibconsole.h"

#include "../pictures/background.xpm"
#include "../pictures/dravik.xpm"
#include "../pictures/dravik_small.xpm"
#include "../pictures/line.xpm"
#include "../pictures/line_short.xpm"

Fl_Pixmap image_background(idata_background);
Fl_Pixmap image_dravik(idata_dravik);
Fl_Pixmap image_dravik_small(idata_dravik_small);
Fl_Pixmap image_line_short(idata_line_short);
Fl_Pixmap image_line(idata_line);

// The owner of a widget whose window (or group inside the window) is `levels` up.
static MainGUI* owner(Fl_Widget* w, int levels) {
  // Walks `levels` parents up and reads that widget's user data as the MainGUI, so each caller's
  // count must match the nesting the constructor builds: 0 for the main window itself, 1 for a
  // widget placed straight in a window, 2 for one inside map_group or log_group. Moving a widget
  // into or out of a group changes its count.
  for (int i = 0; i < levels; i++) w = w->parent();
  return (MainGUI*)w->user_data();
}

// Escape, File > Exit (Ctrl+Q) and the window's close request end Vigilon
// while the workers run on: the exit handlers must not tear down what a
// worker can still reach. A worker reaches the panels, the pose and the field
// view only under the display lock, which this thread holds from the first
// robot on until the process ends; records, panels, the listener and the log
// are never freed; and standard output is held here, since exit flushes it
// without taking its lock: a worker's line waits rather than being written
// into the buffer while it is flushed.
static void quitVigilon() {
  // exit(0) does not return, so the stream lock taken here is never released and any worker that
  // prints afterwards stays blocked until the process is gone.
  flockfile(stdout);
  exit(0);
}

// The main window's callback runs for its close request, so Vigilon ends here rather than the
// window merely hiding.
void MainGUI::cb_win_i(Fl_Double_Window*, void*) { quitVigilon(); }
void MainGUI::cb_win(Fl_Double_Window* o, void* v) { owner(o, 0)->cb_win_i(o, v); }

// The Refresh button sits directly in the main window, one parent below the window that holds the
// MainGUI pointer.
void MainGUI::cb_Refresh_i(Fl_Button*, void*) { refresh(); }
void MainGUI::cb_Refresh(Fl_Button* o, void* v) { owner(o, 1)->cb_Refresh_i(o, v); }

// A slot button is visible only while its robot exists, but a click queued
// before a removal may still arrive: look before reading the list.
void MainGUI::openSlot(int n) {
  // The check for a negative n comes first, so the cast to size_t cannot turn -1 into a huge index
  // that passes.
  if (n < 0 || (size_t)n >= myTolus.size()) return;
  Robot* robot = myTolus[n];
  // A slot with no robot, a robot that no longer exists, or one without a console opens nothing;
  // otherwise the robot's console window is shown.
  if (!robot || !robot->exists() || !robot->console) return;
  robot->console->LCD->show();
}

// Each expansion defines the member that opens slot n and its static callback, which climbs two
// parents (button, map_group, main window). The sixteen expansions must match kSlots and the
// callback table the constructor builds.
#define VIGILON_SLOT_CALLBACK_BODY(n)                              \
  void MainGUI::cb_robo##n##_i(Fl_Button*, void*) { openSlot(n); } \
  void MainGUI::cb_robo##n(Fl_Button* o, void* v) { owner(o, 2)->cb_robo##n##_i(o, v); }
VIGILON_SLOT_CALLBACK_BODY(0)
VIGILON_SLOT_CALLBACK_BODY(1)
VIGILON_SLOT_CALLBACK_BODY(2)
VIGILON_SLOT_CALLBACK_BODY(3)
VIGILON_SLOT_CALLBACK_BODY(4)
VIGILON_SLOT_CALLBACK_BODY(5)
VIGILON_SLOT_CALLBACK_BODY(6)
VIGILON_SLOT_CALLBACK_BODY(7)
VIGILON_SLOT_CALLBACK_BODY(8)
VIGILON_SLOT_CALLBACK_BODY(9)
VIGILON_SLOT_CALLBACK_BODY(10)
VIGILON_SLOT_CALLBACK_BODY(11)
VIGILON_SLOT_CALLBACK_BODY(12)
VIGILON_SLOT_CALLBACK_BODY(13)
VIGILON_SLOT_CALLBACK_BODY(14)
VIGILON_SLOT_CALLBACK_BODY(15)
#undef VIGILON_SLOT_CALLBACK_BODY

void MainGUI::cb_v_roller_i(Fl_Roller* o, void*) {
  // The roller value is whole degrees from -180 to 180; redraw() schedules a new draw that applies
  // the angle when the view next draws.
  view->setV_angle((float)o->value());
  view->redraw();
}
void MainGUI::cb_v_roller(Fl_Roller* o, void* v) { owner(o, 1)->cb_v_roller_i(o, v); }

void MainGUI::cb_h_roller_i(Fl_Roller* o, void*) {
  // The horizontal angle takes the same path as the vertical one, but draw() applies it as a turn
  // about the model's vertical axis.
  view->setH_angle((float)o->value());
  view->redraw();
}
void MainGUI::cb_h_roller(Fl_Roller* o, void* v) { owner(o, 1)->cb_h_roller_i(o, v); }

void MainGUI::cb_m_exit_i(Fl_Menu_*, void*) { quitVigilon(); }
void MainGUI::cb_m_exit(Fl_Menu_* o, void* v) { owner(o, 1)->cb_m_exit_i(o, v); }

// The three entries form one radio group, so only one is ticked at a time; "16" starts ticked, and
// init() sets the same retry count to match.
void MainGUI::cb_m_retries16_i(Fl_Menu_*, void*) { icmpDiscovery.setRetries(16); }
void MainGUI::cb_m_retries16(Fl_Menu_* o, void* v) { owner(o, 1)->cb_m_retries16_i(o, v); }

void MainGUI::cb_m_retries32_i(Fl_Menu_*, void*) { icmpDiscovery.setRetries(32); }
void MainGUI::cb_m_retries32(Fl_Menu_* o, void* v) { owner(o, 1)->cb_m_retries32_i(o, v); }

void MainGUI::cb_m_retries64_i(Fl_Menu_*, void*) { icmpDiscovery.setRetries(64); }
void MainGUI::cb_m_retries64(Fl_Menu_* o, void* v) { owner(o, 1)->cb_m_retries64_i(o, v); }

void MainGUI::cb_m_refresh_i(Fl_Menu_*, void*) { refresh(); }
void MainGUI::cb_m_refresh(Fl_Menu_* o, void* v) { owner(o, 1)->cb_m_refresh_i(o, v); }

// The About window is a separate top-level window; its OK button hides it again.
void MainGUI::cb_m_info_i(Fl_Menu_*, void*) { about->show(); }
void MainGUI::cb_m_info(Fl_Menu_* o, void* v) { owner(o, 1)->cb_m_info_i(o, v); }

// log_display lies inside log_group, so the MainGUI is two parents up; a hold browser calls back
// when the selection changes.
void MainGUI::cb_log_display_i(Fl_Browser*, void*) { lineSelected(); }
void MainGUI::cb_log_display(Fl_Browser* o, void* v) { owner(o, 2)->cb_log_display_i(o, v); }

void MainGUI::cb_pause_i(Fl_Check_Button*, void*) { logPause(); }
void MainGUI::cb_pause(Fl_Check_Button* o, void* v) { owner(o, 2)->cb_pause_i(o, v); }

void MainGUI::cb_OK_i(Fl_Button*, void*) { about->hide(); }
void MainGUI::cb_OK(Fl_Button* o, void* v) { owner(o, 1)->cb_OK_i(o, v); }

// Menu entries: normal label, Helvetica 14, black.
#define VIGILON_MENU_LOOK 0, FL_NORMAL_LABEL, FL_HELVETICA, 14, FL_BLACK
// Layout by index: 0 File, 1 Exit, 2 end of File, 3 Settings, 4 Logfile (a toggle with no
// callback), 5 the "Retries:" label, 6-8 the radio entries, 9 Refresh, 10 end of Settings, 11
// Info, 12 end of the menu.
Fl_Menu_Item MainGUI::menu_menu[] = {
    {"File", 0, 0, 0, FL_SUBMENU, FL_NORMAL_LABEL, FL_HELVETICA, 14, FL_BLACK},
    {"Exit", FL_CTRL + 'q', (Fl_Callback*)MainGUI::cb_m_exit, 0, VIGILON_MENU_LOOK},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"Settings", 0, 0, 0, FL_SUBMENU, FL_NORMAL_LABEL, FL_HELVETICA, 14, FL_BLACK},
    {"Logfile", FL_CTRL + 'l', 0, 0, FL_MENU_TOGGLE | FL_MENU_DIVIDER, FL_NORMAL_LABEL,
     FL_HELVETICA, 14, FL_BLACK},
    {"Retries:", 0, 0, 0, VIGILON_MENU_LOOK},
    {"16", 0, (Fl_Callback*)MainGUI::cb_m_retries16, 0, FL_MENU_RADIO | FL_MENU_VALUE,
     FL_NORMAL_LABEL, FL_HELVETICA, 14, FL_BLACK},
    {"32", 0, (Fl_Callback*)MainGUI::cb_m_retries32, 0, FL_MENU_RADIO, FL_NORMAL_LABEL,
     FL_HELVETICA, 14, FL_BLACK},
    {"64", 0, (Fl_Callback*)MainGUI::cb_m_retries64, 0, FL_MENU_RADIO | FL_MENU_DIVIDER,
     FL_NORMAL_LABEL, FL_HELVETICA, 14, FL_BLACK},
    {"Refresh", FL_CTRL + 'r', (Fl_Callback*)MainGUI::cb_m_refresh, 0, VIGILON_MENU_LOOK},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"Info", 0, (Fl_Callback*)MainGUI::cb_m_info, 0, VIGILON_MENU_LOOK},
    {0, 0, 0, 0, 0, 0, 0, 0, 0}};
#undef VIGILON_MENU_LOOK
// These pointers are fixed offsets into menu_menu, so inserting or removing an entry there shifts
// every pointer after it.
Fl_Menu_Item* const MainGUI::m_file = MainGUI::menu_menu + 0;
Fl_Menu_Item* const MainGUI::m_exit = MainGUI::menu_menu + 1;
Fl_Menu_Item* const MainGUI::m_settings = MainGUI::menu_menu + 3;
Fl_Menu_Item* const MainGUI::m_logfile = MainGUI::menu_menu + 4;
Fl_Menu_Item* const MainGUI::m_retries = MainGUI::menu_menu + 5;
Fl_Menu_Item* const MainGUI::m_retries16 = MainGUI::menu_menu + 6;
Fl_Menu_Item* const MainGUI::m_retries32 = MainGUI::menu_menu + 7;
Fl_Menu_Item* const MainGUI::m_retries64 = MainGUI::menu_menu + 8;
Fl_Menu_Item* const MainGUI::m_refresh = MainGUI::menu_menu + 9;
Fl_Menu_Item* const MainGUI::m_info = MainGUI::menu_menu + 11;

// Where the 16 slots lie on the robot map: button, address output, line box.
struct SlotPlace {
  // Three rectangles as x, y, width, height: the clickable robot picture (b), the address output
  // (a) and the line picture (l).
  int bx, by, bw, bh;
  int ax, ay, aw, ah;
  int lx, ly, lw, lh;
};
// Indexed by slot number. For example, slot 0 puts its button at (151, 63) sized 60 x 55, its
// address at (146, 115) sized 77 x 15 and its line at (171, 123) sized 15 x 35.
static const SlotPlace kSlotPlaces[MainGUI::kSlots] = {
    {151, 63, 60, 55, 146, 115, 77, 15, 171, 123, 15, 35},
    {281, 63, 60, 55, 275, 115, 81, 15, 302, 122, 10, 35},
    {214, 172, 60, 55, 209, 225, 75, 15, 236, 158, 15, 25},
    {346, 171, 60, 55, 342, 225, 75, 15, 367, 158, 15, 25},
    {21, 63, 60, 55, 15, 115, 77, 15, 41, 123, 10, 35},
    {410, 63, 60, 55, 403, 115, 90, 16, 432, 122, 10, 35},
    {81, 171, 60, 55, 75, 225, 75, 15, 105, 155, 15, 30},
    {465, 171, 61, 56, 460, 225, 75, 15, 481, 155, 15, 30},
    {91, 35, 45, 43, 77, 76, 74, 14, 105, 86, 15, 65},
    {223, 38, 45, 40, 212, 76, 75, 15, 236, 88, 15, 60},
    {351, 37, 50, 43, 338, 76, 79, 15, 369, 83, 10, 70},
    {471, 37, 50, 43, 458, 76, 80, 17, 481, 88, 15, 65},
    {21, 210, 45, 40, 13, 248, 85, 20, 39, 152, 15, 60},
    {156, 210, 45, 40, 147, 247, 90, 20, 173, 145, 10, 75},
    {288, 210, 45, 42, 279, 248, 90, 20, 300, 146, 15, 75},
    {415, 212, 45, 40, 406, 248, 82, 20, 430, 154, 15, 60}};

// Used for the column heads above the log; the text is left-aligned inside the box at size 12.
static Fl_Box* labelBox(int x, int y, int w, int h, const char* label) {
  Fl_Box* o = new Fl_Box(x, y, w, h, label);
  o->labelsize(12);
  o->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  return o;
}

// A roller for one of the view's angles, in whole degrees from -180 to 180.
static Fl_Roller* angleRoller(int x, int y, int w, int h, const char* label, uchar type,
                              Fl_Callback* callback) {
  // The label text is kept but not drawn; the roller is created directly in the main window, so
  // its callback finds the owner one parent up.
  Fl_Roller* o = new Fl_Roller(x, y, w, h, label);
  o->type(type);
  o->labeltype(FL_NO_LABEL);
  o->minimum(-180);
  o->maximum(180);
  o->step(1);
  o->callback(callback);
  return o;
}

MainGUI::MainGUI() : AppInterface(), icmpDiscovery() {
  installWindowHooks();
  // Giving the callback `this` also stores it as the window's user data, which owner() reads for
  // every widget inside this window.
  win = new Fl_Double_Window(1012, 660, "Vigilon for Mobile Robot Network");
  win->callback((Fl_Callback*)cb_win, (void*)this);
  {
    Fl_Button* o = new Fl_Button(860, 605, 80, 25, "Refresh");
    o->box(FL_PLASTIC_UP_BOX);
    o->callback((Fl_Callback*)cb_Refresh);
  }
  {
    Fl_Box* o = new Fl_Box(206, 35, 460, 35, "Vigilon for Mobile Robot Network");
    o->box(FL_PLASTIC_DOWN_BOX);
    o->labelsize(15);
    o->deactivate();
    o->hide();
  }
  {
    // Widgets created between this group and its end() become its children; this is why the slot
    // callbacks climb two parents.
    map_group = new Fl_Group(1, 28, 540, 245);
    map_group->box(FL_EMBOSSED_FRAME);
    map_group->image(image_background);
    map_group->align(FL_ALIGN_INSIDE);
    // These tables let the loops below fill both the named members and the indexed arrays robo,
    // robo_ip and robo_line, slot by slot.
    Fl_Callback* const callbacks[kSlots] = {
        (Fl_Callback*)cb_robo0,  (Fl_Callback*)cb_robo1,  (Fl_Callback*)cb_robo2,
        (Fl_Callback*)cb_robo3,  (Fl_Callback*)cb_robo4,  (Fl_Callback*)cb_robo5,
        (Fl_Callback*)cb_robo6,  (Fl_Callback*)cb_robo7,  (Fl_Callback*)cb_robo8,
        (Fl_Callback*)cb_robo9,  (Fl_Callback*)cb_robo10, (Fl_Callback*)cb_robo11,
        (Fl_Callback*)cb_robo12, (Fl_Callback*)cb_robo13, (Fl_Callback*)cb_robo14,
        (Fl_Callback*)cb_robo15};
    Fl_Button** buttons[kSlots] = {&robo0,  &robo1,  &robo2,  &robo3, &robo4,  &robo5,
                                   &robo6,  &robo7,  &robo8,  &robo9, &robo10, &robo11,
                                   &robo12, &robo13, &robo14, &robo15};
    Fl_Output** addresses[kSlots] = {&robo_ip0,  &robo_ip1,  &robo_ip2,  &robo_ip3,
                                     &robo_ip4,  &robo_ip5,  &robo_ip6,  &robo_ip7,
                                     &robo_ip8,  &robo_ip9,  &robo_ip10, &robo_ip11,
                                     &robo_ip12, &robo_ip13, &robo_ip14, &robo_ip15};
    Fl_Box** lines[kSlots] = {&robo_line0,  &robo_line1,  &robo_line2,  &robo_line3,
                              &robo_line4,  &robo_line5,  &robo_line6,  &robo_line7,
                              &robo_line8,  &robo_line9,  &robo_line10, &robo_line11,
                              &robo_line12, &robo_line13, &robo_line14, &robo_line15};
    // Slots 0-7 are the near row with the large robot and short line, 8-15
    // the far one. Each widget is reached by its name and by its slot number.
    for (int n = 0; n < kSlots; n++) {
      const SlotPlace& p = kSlotPlaces[n];
      // The chained assignment stores the same button in robo[n] and in the named member. Every
      // button starts hidden.
      Fl_Button* o = robo[n] = *buttons[n] = new Fl_Button(p.bx, p.by, p.bw, p.bh);
      o->box(FL_NO_BOX);
      o->image(n < 8 ? image_dravik : image_dravik_small);
      o->callback(callbacks[n]);
      o->hide();
    }
    // Three separate loops create all buttons, then all addresses, then all lines; this creation
    // order is also the group's child and drawing order, so merging the loops would change which
    // widgets are painted over which.
    for (int n = 0; n < kSlots; n++) {
      const SlotPlace& p = kSlotPlaces[n];
      Fl_Output* o = robo_ip[n] = *addresses[n] = new Fl_Output(p.ax, p.ay, p.aw, p.ah);
      o->box(FL_NO_BOX);
      o->color(FL_BACKGROUND_COLOR);
      o->textsize(11);
      o->textcolor((Fl_Color)7);
    }
    for (int n = 0; n < kSlots; n++) {
      const SlotPlace& p = kSlotPlaces[n];
      Fl_Box* o = robo_line[n] = *lines[n] = new Fl_Box(p.lx, p.ly, p.lw, p.lh);
      // Slots 0-7 take the short line and 8-15 the long one; like the buttons, the lines start
      // hidden, while the address outputs stay visible.
      o->image(n < 8 ? image_line_short : image_line);
      o->hide();
    }
    map_group->end();
  }
  {
    // The view is a direct child of the main window and, through resizable() below, grows with it;
    // each change of size makes its next draw() run init() and reshape() again.
    view = new EnvironmentView(177, 280, 595, 350, "Here goes EnvironmentView");
    view->align(FL_ALIGN_INSIDE);
    view->end();
  }
  v_roller = angleRoller(135, 385, 20, 145, "VRoll", FL_VERTICAL, (Fl_Callback*)cb_v_roller);
  h_roller = angleRoller(395, 635, 170, 20, "HRoll", FL_HORIZONTAL, (Fl_Callback*)cb_h_roller);
  {
    menu_bar = new Fl_Menu_Bar(0, 0, 1010, 25);
    menu_bar->menu(menu_menu);
  }
  {
    log_group = new Fl_Group(544, 28, 465, 245);
    log_group->box(FL_EMBOSSED_FRAME);
    type_box = labelBox(550, 36, 70, 25, "Type:");
    to_box = labelBox(620, 36, 30, 25, "To:");
    from_box = labelBox(653, 36, 45, 25, "From:");
    length_box = labelBox(698, 37, 45, 24, "Length:");
    message_box = labelBox(760, 36, 75, 25, "Message:");
    // This display is hidden and inactive, but init() still attaches its text buffer, so it must
    // exist before init() runs.
    text_display = new Fl_Text_Display(549, 65, 460, 208);
    text_display->deactivate();
    text_display->hide();
    // FL_HOLD_BROWSER keeps the chosen line highlighted, and lineSelected() reads that selection
    // back.
    log_display = new Fl_Browser(549, 58, 455, 210);
    log_display->type(FL_HOLD_BROWSER);
    log_display->callback((Fl_Callback*)cb_log_display);
    // FL_WHEN_CHANGED makes every tick or untick call logPause() at once.
    pause = new Fl_Check_Button(840, 36, 70, 25, "Pause");
    pause->down_box(FL_DOWN_BOX);
    pause->labelsize(12);
    pause->when(FL_WHEN_CHANGED);
    pause->callback((Fl_Callback*)cb_pause);
    log_group->end();
  }
  {
    // msg_detail is created outside log_group, directly in the main window.
    msg_detail = new Fl_Browser(794, 279, 210, 155);
    // The detail lines carry robot bytes: a robot's "@" is shown, not obeyed.
    msg_detail->format_char(0);
  }
  win->resizable(view);
  win->end();
  // Runs after the main window's widgets exist, since it sets the retry count and attaches the
  // text buffer to text_display.
  init();
  // Created after win->end(), so it becomes its own top-level window and not a child of the main
  // window.
  about = new Fl_Double_Window(285, 201, "About Vigilon");
  // Only the user data is set here, with no window callback; cb_OK finds the MainGUI one parent up
  // from the OK button.
  about->user_data((void*)this);
  {
    Fl_Box* o = new Fl_Box(85, 15, 130, 25, "Vigilon ");
    o->labelfont(FL_HELVETICA_BOLD);
    o = new Fl_Box(85, 35, 130, 25, "for");
    o->labelfont(FL_HELVETICA_BOLD);
    o = new Fl_Box(85, 55, 130, 25, "Mobile Robot Network");
    o->labelfont(FL_HELVETICA_BOLD);
    Fl_Button* ok = new Fl_Button(112, 155, 75, 25, "OK");
    ok->callback((Fl_Callback*)cb_OK);
    new Fl_Box(45, 100, 200, 20, "Version 1.0");
  }
  about->end();
}
