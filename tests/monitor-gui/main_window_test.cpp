// Vigilon's main window under X, in one process with one MainGUI, as main
// builds it: the start state, the menu, the rollers, the slot buttons, the
// message log with its limit, Pause and lock, and the detail view.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <stdio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <FL/Fl.H>

#include "Log.h"
#include "MainGui.h"
#include "LinkLog.h"
#include "Robot.h"
#include "Worker.h"
#include "kibconsole.h"
#include "private_display.h"
#include "xwin.h"

namespace {

// The one MainGUI for the whole test program, built once by the environment and never deleted.
// Every test shares its widgets and state, so tests put rollers and retries back the way they
// found them.
MainGUI* gui = nullptr;

class MainWindowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(startPrivateDisplay());
    kib_set_redraw_scope(RedrawOwnWindow);
    gui = new MainGUI();  // lives as long as the process, as in main
    // From here on, logDisplay writes its lines into this window's log browser.
    logDisplay.setOutput(gui->log_display);
    Fl::visual(FL_RGB);
    gui->win->position(0, -1);
    xwin::showAndWait(gui->win);
  }
};
::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment);

std::vector<std::string> lines(Fl_Browser* b) {
  std::vector<std::string> out;
  // Browser lines are numbered from 1. A null text becomes an empty string so comparisons stay
  // well-defined.
  for (int i = 1; i <= b->size(); i++) out.push_back(b->text(i) ? b->text(i) : "");
  return out;
}

void clearLog() {
  // Clears both the log and the detail view, so lines or details left by an earlier test cannot
  // leak into the next one.
  gui->log_display->clear();
  gui->msg_detail->clear();
}

// A raw message as a worker hands it to the log: start byte, header, payload.
std::vector<unsigned char> raw(unsigned char type, std::vector<unsigned char> payload) {
  // The payload length goes high byte first: two bytes give 00 02, as in the expected hex
  // c60100030002....
  std::vector<unsigned char> m = {
      0xc6, type, 0, 3, (unsigned char)(payload.size() >> 8), (unsigned char)payload.size()};
  m.insert(m.end(), payload.begin(), payload.end());
  // Any formatting that reads past the stated length would show ee in its hex.
  m.resize(m.size() + 64, 0xee);  // what lies in the buffer after the message
  return m;
}

void logMessage(unsigned char type, const std::vector<unsigned char>& payload) {
  std::vector<unsigned char> m = raw(type, payload);
  // Logged as from 0 to 3, with the payload size as the length.
  logDisplay.print(type, 0, 3, (int)payload.size(), m.data());
}

// Selects line n of the log (0: none) and runs the log browser's callback.
void select(int n) {
  if (n == 0)
    gui->log_display->deselect();
  else
    gui->log_display->value(n);
  // value() and deselect() do not run the callback themselves, so it is called explicitly, as a
  // user's click would.
  gui->log_display->do_callback();
}

TEST(MainWindow, StartState) {
  EXPECT_STREQ(gui->win->label(), "Vigilon for Mobile Robot Network");
  EXPECT_EQ(gui->win->w(), 1012);
  EXPECT_EQ(gui->win->h(), 660);
  // Placed explicitly at the top left: the toolkit keeps room for a window
  // manager's frame (a border and a title bar) left and above it.
  EXPECT_LE(gui->win->x(), 4);
  EXPECT_LE(gui->win->y(), 30);
  EXPECT_EQ(gui->win->resizable(), gui->view);
  EXPECT_STREQ(gui->about->label(), "About Vigilon");
  EXPECT_EQ(gui->about->w(), 285);
  EXPECT_EQ(gui->about->h(), 201);
  EXPECT_FALSE(gui->about->shown());

  // 48 children are 16 slots times three widgets: button, address field and line.
  EXPECT_EQ(gui->map_group->children(), 48);
  EXPECT_EQ(gui->log_group->children(), 8);
  Fl_Button* buttons[16] = {gui->robo0,  gui->robo1,  gui->robo2,  gui->robo3,
                            gui->robo4,  gui->robo5,  gui->robo6,  gui->robo7,
                            gui->robo8,  gui->robo9,  gui->robo10, gui->robo11,
                            gui->robo12, gui->robo13, gui->robo14, gui->robo15};
  for (int n = 0; n < 16; n++) {
    SCOPED_TRACE("slot " + std::to_string(n));
    EXPECT_EQ(gui->robo[n], buttons[n]);
    EXPECT_EQ(gui->map_group->child(n), gui->robo[n]) << "buttons first";
    EXPECT_EQ(gui->map_group->child(16 + n), gui->robo_ip[n]) << "then addresses";
    EXPECT_EQ(gui->map_group->child(32 + n), gui->robo_line[n]) << "then lines";
    EXPECT_FALSE(gui->robo[n]->visible());
    EXPECT_FALSE(gui->robo_line[n]->visible());
    EXPECT_TRUE(gui->robo_ip[n]->visible());
    EXPECT_STREQ(gui->robo_ip[n]->value(), "");
    // Slots 0 to 7 use the large images and slots 8 to 15 the small ones.
    EXPECT_EQ(gui->robo[n]->image(), n < 8 ? &image_dravik : &image_dravik_small);
    EXPECT_EQ(gui->robo_line[n]->image(), n < 8 ? &image_line_short : &image_line);
    EXPECT_EQ(gui->robo_ip[n]->textcolor(), (Fl_Color)7);
  }
  // Two corners of the slot table.
  EXPECT_EQ(gui->robo[7]->w(), 61);
  EXPECT_EQ(gui->robo_ip[12]->x(), 13);
  EXPECT_EQ(gui->robo_line[13]->h(), 75);

  // At start, 16 is the marked retries item, which matches numRetries of 16.
  EXPECT_NE(MainGUI::m_retries16->value(), 0);
  EXPECT_EQ(MainGUI::m_retries32->value(), 0);
  EXPECT_EQ(MainGUI::m_retries64->value(), 0);
  EXPECT_EQ(MainGUI::m_logfile->value(), 0);
  EXPECT_EQ(gui->icmpDiscovery.numRetries, 16);
  EXPECT_EQ(MainGUI::m_exit->shortcut(), FL_CTRL + 'q');
  EXPECT_EQ(MainGUI::m_logfile->shortcut(), FL_CTRL + 'l');
  EXPECT_EQ(MainGUI::m_refresh->shortcut(), FL_CTRL + 'r');
  EXPECT_STREQ(MainGUI::m_info->label(), "Info");
  EXPECT_STREQ(MainGUI::m_retries->label(), "Retries:");

  for (Fl_Roller* r : {gui->v_roller, gui->h_roller}) {
    EXPECT_EQ(r->value(), 0);
    EXPECT_EQ(r->minimum(), -180);
    EXPECT_EQ(r->maximum(), 180);
  }
  EXPECT_EQ(gui->v_roller->type(), FL_VERTICAL);
  EXPECT_EQ(gui->h_roller->type(), FL_HORIZONTAL);
  EXPECT_EQ(gui->view->getH_angle(), 0);
  EXPECT_EQ(gui->view->getV_angle(), 0);

  EXPECT_EQ(gui->log_display->size(), 0);
  EXPECT_EQ(gui->log_display->type(), FL_HOLD_BROWSER);
  EXPECT_EQ(gui->msg_detail->size(), 0);
  EXPECT_EQ(gui->pause->value(), 0);
  // Child 5 of the log group is the text display, which stays hidden and inactive.
  Fl_Widget* textDisplay = gui->log_group->child(5);  // the hidden text display
  EXPECT_FALSE(textDisplay->visible());
  EXPECT_FALSE(textDisplay->active());
  EXPECT_EQ(logDisplay.paused, 0);
}

TEST(MainWindow, RetriesAreOneRadioGroup) {
  struct {
    Fl_Menu_Item* item;
    int retries;
  } picks[] = {{MainGUI::m_retries64, 64},
               {MainGUI::m_retries32, 32},
               {MainGUI::m_retries16, 16},
               {MainGUI::m_retries64, 64},
               {MainGUI::m_retries16, 16}};
  for (auto& p : picks) {
    // picked() runs the item as a menu choice. After each pick only that item is marked and
    // numRetries follows it. The list ends at 16, so later tests find the start value again.
    gui->menu_bar->picked(p.item);
    EXPECT_EQ(gui->icmpDiscovery.numRetries, p.retries);
    for (Fl_Menu_Item* m : {MainGUI::m_retries16, MainGUI::m_retries32, MainGUI::m_retries64})
      EXPECT_EQ(m->value() != 0, m == p.item) << m->label() << " after " << p.retries;
  }
  // Picking the caption leaves both the count and the marks alone.
  gui->menu_bar->picked(MainGUI::m_retries);  // the caption does nothing
  EXPECT_EQ(gui->icmpDiscovery.numRetries, 16);
  EXPECT_NE(MainGUI::m_retries16->value(), 0);
}

TEST(MainWindow, LogfileOnlyFlipsItsMark) {
  // The first pick turns the mark on and Ctrl+L turns it off again. Retries and the log stay
  // untouched.
  gui->menu_bar->picked(MainGUI::m_logfile);
  EXPECT_NE(MainGUI::m_logfile->value(), 0);
  // Ctrl+L, typed into the window under the pointer (no window manager moves
  // the focus away from it).
  xwin::moveTo(gui->win, 500, 300);
  // Needs xdotool on the path; system returns 0 only if the key was sent.
  ASSERT_EQ(system("xdotool key ctrl+l"), 0);
  xwin::pump(200);
  EXPECT_EQ(MainGUI::m_logfile->value(), 0);
  EXPECT_EQ(gui->icmpDiscovery.numRetries, 16);
  EXPECT_EQ(gui->log_display->size(), 0);
}

TEST(MainWindow, RollersSetTheViewAngles) {
  for (Fl_Roller* roller : {gui->v_roller, gui->h_roller}) {
    for (double v : {-180.0, 37.0, 180.0, 0.0}) {
      // Events are pumped before each value so the view's earlier redraw is done and damage starts
      // clear.
      xwin::pump(20);
      roller->value(v);
      roller->do_callback();
      float angle = roller == gui->v_roller ? gui->view->getV_angle() : gui->view->getH_angle();
      // The view angle is the roller value, converted to float.
      EXPECT_EQ(angle, (float)v);
      // Damage is already set right after the callback, before any event pumping.
      EXPECT_NE(gui->view->damage(), 0) << "the view is redrawn at once";
    }
  }
  // Dragged far past their ends, by the mouse, they stop at -180 and 180.
  xwin::press(gui->win, 480, 645);
  xwin::moveTo(gui->win, 1000, 645);
  xwin::release();
  EXPECT_EQ(gui->view->getH_angle(), 180);
  xwin::press(gui->win, 480, 645);
  xwin::moveTo(gui->win, 1, 645);
  xwin::release();
  EXPECT_EQ(gui->view->getH_angle(), -180);
  // The vertical roller at x = 145 is dragged to the top. Either end is accepted, since only
  // reaching a limit is checked.
  xwin::press(gui->win, 145, 457);
  xwin::moveTo(gui->win, 145, 1);
  xwin::release();
  EXPECT_TRUE(gui->view->getV_angle() == 180 || gui->view->getV_angle() == -180)
      << gui->view->getV_angle();
  // Back to 0 for the tests that follow.
  for (Fl_Roller* r : {gui->v_roller, gui->h_roller}) {
    r->value(0);
    r->do_callback();
  }
}

TEST(MainWindow, AboutOpensWithInfoAndClosesWithOk) {
  // The 150 ms of pumping gives the About window time to appear.
  gui->menu_bar->picked(MainGUI::m_info);
  xwin::pump(150);
  EXPECT_TRUE(gui->about->shown());
  // Child 3 is checked by its label first; (150, 167) is the click point used for it in the About
  // window.
  Fl_Widget* ok = gui->about->child(3);
  ASSERT_STREQ(ok->label(), "OK");
  xwin::click(gui->about, 150, 167);
  EXPECT_FALSE(gui->about->visible());
  EXPECT_TRUE(gui->win->visible()) << "OK hides only the About window";
}

TEST(MainWindow, SlotButtonsOpenTheirRobotsPanels) {
  // No robots yet: the callbacks of empty slots must open nothing.
  ASSERT_TRUE(myTolus.empty());
  gui->robo[0]->do_callback();  // no robot: nothing to read, nothing opens
  gui->robo[5]->do_callback();
  std::vector<Robot*> made;
  for (int i = 0; i < 3; i++) {
    in_addr a;
    inet_aton(("127.0.0." + std::to_string(21 + i)).c_str(), &a);
    // Robots 21 to 23 fill slots 0 to 2 in order, so slot 2 shows 127.0.0.23.
    Robot* r = new Robot(21 + i, a, gui, false);
    myTolus.push_back(r);
    made.push_back(r);
  }
  xwin::pump(100);
  EXPECT_TRUE(gui->robo[0]->visible());
  EXPECT_STREQ(gui->robo_ip[2]->value(), "127.0.0.23");
  // Slot 2 is opened before slot 0, so each panel opens by its own button.
  for (int n : {2, 0}) {
    SCOPED_TRACE("slot " + std::to_string(n));
    EXPECT_FALSE(made[n]->console->shown());
    gui->robo[n]->do_callback();
    xwin::pump(100);
    EXPECT_TRUE(made[n]->console->shown());
  }
  // Slot 1 was never clicked, so its panel stays closed.
  made[2]->console->LCD->hide();
  EXPECT_FALSE(made[1]->console->shown());
  // A removed robot's slot opens nothing, also when a click was already on its way.
  made[2]->retire();
  myTolus.pop_back();
  gui->robo[2]->do_callback();
  xwin::pump(50);
  EXPECT_FALSE(made[2]->console->shown());
  // A removed robot's open panel closes with it.
  for (int i = 1; i >= 0; i--) {
    made[i]->retire();
    myTolus.pop_back();
  }
  xwin::pump(50);
  EXPECT_FALSE(made[0]->console->shown());
  EXPECT_FALSE(gui->robo[0]->visible());
}

// ---- message log

TEST(MessageLog, KeepsTheNewest300Lines) {
  clearLog();
  for (int i = 1; i <= 301; i++) logDisplay.print(("line " + std::to_string(i) + "\n").c_str());
  ASSERT_EQ(gui->log_display->size(), 300);
  EXPECT_STREQ(gui->log_display->text(1), "line 2\n");
  EXPECT_STREQ(gui->log_display->text(300), "line 301\n");
  logMessage(OS, {0x06, 0x41});
  EXPECT_EQ(gui->log_display->size(), 300);
  EXPECT_STREQ(gui->log_display->text(1), "line 3\n");
  // A message line has no trailing newline, unlike text lines, which are kept as given.
  EXPECT_STREQ(gui->log_display->text(300), "OS(1)\t0\t3\t2\tc601000300020641");
}

TEST(MessageLog, EveryCallWritesThePauseState) {
  clearLog();
  testing::internal::CaptureStdout();
  logDisplay.print("TimeOut\n");
  logMessage(USER, {1, 2, 3});
  fflush(stdout);
  // Each call writes the paused flag, "0\n", for text and messages alike.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\n0\n");
  EXPECT_EQ(lines(gui->log_display),
            (std::vector<std::string>{"TimeOut\n", "USER(2)\t0\t3\t3\tc60200030003010203"}));
}

TEST(MessageLog, PauseStopsFollowingUntilTheNextLine) {
  clearLog();
  for (int i = 1; i <= 100; i++) logDisplay.print("old\n");
  xwin::pump(50);
  // With 100 lines the browser has scrolled so the newest line is in view and the first is not.
  EXPECT_TRUE(gui->log_display->displayed(100));
  EXPECT_FALSE(gui->log_display->displayed(1));

  testing::internal::CaptureStdout();
  // Setting Pause prints "Pause" and then the state 1. Clearing it prints "keine Pause", which
  // comes last.
  gui->pause->value(1);
  gui->pause->do_callback();
  for (int i = 1; i <= 50; i++) logDisplay.print("while paused\n");
  gui->pause->value(0);
  gui->pause->do_callback();
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, 8), "Pause\n1\n");
  EXPECT_EQ(out.substr(out.size() - 12), "keine Pause\n");
  xwin::pump(50);
  EXPECT_EQ(gui->log_display->size(), 150) << "lines are still added while paused";
  EXPECT_TRUE(gui->log_display->displayed(100)) << "the view did not move";
  EXPECT_FALSE(gui->log_display->displayed(150)) << "clearing Pause does not move it either";
  logDisplay.print("next\n");
  xwin::pump(50);
  // The next line added scrolls the log to its newest line again.
  EXPECT_TRUE(gui->log_display->displayed(151));
}

// Another writer holding the log's lock, from another thread, until release().
class LogHolder {
 public:
  // The constructor returns only once the thread holds logDisplay.mutex. The thread keeps the lock
  // until release() sets done. release() joins the thread, so the lock is free when it returns.
  LogHolder() {
    thread = std::thread([this] {
      logDisplay.mutex.lock();
      std::unique_lock<std::mutex> l(m);
      held = true;
      cv.notify_all();
      // Waiting releases m, so release() can take m to set done while the log lock stays held.
      cv.wait(l, [this] { return done; });
      logDisplay.mutex.unlock();
    });
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [this] { return held; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> l(m);
      done = true;
    }
    cv.notify_all();
    thread.join();
  }

 private:
  // m and cv guard held and done, which the test thread and the holder thread share.
  std::mutex m;
  std::condition_variable cv;
  bool held = false, done = false;
  std::thread thread;
};

TEST(MessageLog, LineDroppedWhileTheLockIsHeld) {
  clearLog();
  LogHolder holder;
  testing::internal::CaptureStdout();
  // If print waited for the held lock, the test would never reach release(). Instead the line is
  // dropped.
  logDisplay.print("dropped\n");
  logMessage(OS, {0x06, 0x41});
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\n0\n") << "the state line is still written";
  EXPECT_EQ(gui->log_display->size(), 0);
  holder.release();
  logDisplay.print("kept\n");
  EXPECT_EQ(lines(gui->log_display), std::vector<std::string>{"kept\n"});
}

TEST(MessageLog, WorkerLinesComeWithTheNextFrameInTheirOrder) {
  // Called first, as the first robot would, before any worker line is sent.
  workerHooks().firstRecord();  // as the first robot does: workers may wake this thread
  clearLog();
  xwin::pump(50);
  // A robot streaming: far more lines than the log keeps, from a worker,
  // which takes no toolkit lock for them.
  const unsigned char m[] = {0xc6, OS, 0, 3, 0, 2, 0x06, 0x41};
  testing::internal::CaptureStdout();
  // 400 status lines alternate with 400 messages, 800 lines in all. Each writes a 2-character
  // pause state, 1600 bytes in total.
  std::thread worker([&m] {
    for (int i = 1; i <= 400; i++) {
      linkLog(("status " + std::to_string(i) + "\n").c_str());
      workerHooks().logMessage(OS, 0, 3, 2, m);
    }
  });
  worker.join();
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.size(), 800u * 2) << "every line writes the pause state";
  xwin::pump(100);
  std::vector<std::string> shown = lines(gui->log_display);
  ASSERT_EQ(shown.size(), 300u);
  EXPECT_EQ(shown[0], "status 251\n");
  EXPECT_EQ(shown[298], "status 400\n");
  EXPECT_EQ(shown[299], "OS(1)\t0\t3\t2\tc601000300020641");
  EXPECT_TRUE(gui->log_display->displayed(300)) << "the log follows its newest line";
}

TEST(MessageLog, WorkerLinesWaitWhileTheLogIsBusy) {
  workerHooks().firstRecord();
  clearLog();
  xwin::pump(50);
  LogHolder holder;
  testing::internal::CaptureStdout();
  // The line's pause state goes to stdout at once; that captured output is thrown away.
  std::thread([] { linkLog("New connection accepted\n"); }).join();
  fflush(stdout);
  testing::internal::GetCapturedStdout();
  xwin::pump(100);
  // While the holder keeps the lock, pumping adds nothing. After release, the next pump delivers
  // the waiting line.
  EXPECT_EQ(gui->log_display->size(), 0);
  holder.release();
  xwin::pump(100);
  EXPECT_EQ(lines(gui->log_display), std::vector<std::string>{"New connection accepted\n"})
      << "a worker's line is not lost to a busy log";
}

// ---- detail view

struct Detail {
  // One detail case: a payload logged as a message, the detail lines expected after selecting it,
  // and the text printed on selection.
  const char* what;
  unsigned char type;
  std::vector<unsigned char> payload;
  std::vector<std::string> detail;  // empty: the detail view stays empty
  const char* printed;              // the text line on standard output, or null
};

// The heading line each non-empty detail view starts with.
const std::string kHead = "Type: To: From: Length:";

// From the table, a detail view has the heading, the line's columns, a newline line, and the hex
// of at most 13 payload bytes after the code. Known codes add a Code: line. Text-like codes add
// their characters, each followed by a space, which is also what gets printed. An empty payload
// gives nothing.
const Detail kDetails[] = {
    {"put char A",
     OS,
     {0x06, 0x41},
     {kHead, "OS(1)\t0\t3\t2\t", "\n", "41", "Code: CODEPutChar", "A "},
     "A \n"},
    {"put string Hi",
     OS,
     {0x07, 'H', 'i', 0},
     {kHead, "OS(1)\t0\t3\t4\t", "\n", "486900", "Code: CODEPutString", "H i "},
     "H i \n"},
    {"code 0x0d",
     OS,
     {0x0d, 'A', 'B'},
     {kHead, "OS(1)\t0\t3\t3\t", "\n", "4142", "A B "},
     "A B \n"},
    {"code 0x1c",
     OS,
     {0x1c, 1, 2},
     {kHead, "OS(1)\t0\t3\t3\t", "\n", "0102", "Code: CODEVWPosition"},
     nullptr},
    {"set string on row 0",
     OS,
     {0x08, 0x00, 0x05, 'X'},
     {kHead, "OS(1)\t0\t3\t4\t", "\n", "000558", "Code: CODESetString", ""},
     "\n"},
    {"code only", OS, {0x00}, {kHead, "OS(1)\t0\t3\t1\t", "\n", "", "Code: CODEClear"}, nullptr},
    {"image",
     OS,
     {0x0b, 0x02, 0x10},
     {kHead, "OS(1)\t0\t3\t3\t", "\n", "0210", "Code: CODEImage"},
     nullptr},
    {"a robot's @ is shown",
     OS,
     {0x06, '@'},
     {kHead, "OS(1)\t0\t3\t2\t", "\n", "40", "Code: CODEPutChar", "@ "},
     "@ \n"},
    {"USER line read the same way",
     USER,
     {0x06, 0x41},
     {kHead, "USER(2)\t0\t3\t2\t", "\n", "41", "Code: CODEPutChar", "A "},
     "A \n"},
    {"long string: 13 bytes after the code",
     OS,
     {0x07, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 0},
     {kHead, "OS(1)\t0\t3\t17\t", "\n", "6162636465666768696a6b6c6d", "Code: CODEPutString",
      "a b c d e f g h i j k l m "},
     "a b c d e f g h i j k l m \n"},
    {"no payload", OS, {}, {}, nullptr},
};

TEST(DetailView, Table) {
  // A format character of 0 means lines starting with '@' are shown as they are; the '@' case
  // checks this.
  EXPECT_EQ(gui->msg_detail->format_char(), 0);
  for (const Detail& d : kDetails) {
    SCOPED_TRACE(d.what);
    clearLog();
    // This leftover line proves that a selection replaces the whole detail view.
    gui->msg_detail->add("left over");
    logMessage(d.type, d.payload);
    testing::internal::CaptureStdout();
    // Stdout is captured only around the selection, so only what selecting prints is compared.
    select(1);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), d.printed ? d.printed : "");
    EXPECT_EQ(lines(gui->msg_detail), d.detail);
  }
}

TEST(DetailView, TextLineOrNoSelectionLeavesItEmpty) {
  clearLog();
  logMessage(OS, {0x06, 0x41});
  logDisplay.print("Socket bound\n");
  select(1);
  // Six lines for the put-char message: heading, columns, newline, hex, code and characters.
  EXPECT_EQ(gui->msg_detail->size(), 6);
  select(2);
  EXPECT_EQ(gui->msg_detail->size(), 0) << "a text line";
  select(1);
  select(0);
  EXPECT_EQ(gui->msg_detail->size(), 0) << "no selection";
}

TEST(DetailView, ClickingALineShowsIt) {
  clearLog();
  logMessage(OS, {0x07, 'o', 'k', 0});
  xwin::pump(50);
  // (600, 66) in window coordinates falls on the first line. A real click runs the callback by
  // itself.
  xwin::click(gui->win, 600, 66);  // the first line of the log browser
  EXPECT_EQ(gui->log_display->value(), 1);
  EXPECT_EQ(lines(gui->msg_detail),
            (std::vector<std::string>{kHead, "OS(1)\t0\t3\t4\t", "\n", "6f6b00",
                                      "Code: CODEPutString", "o k "}));
  // A click in the empty space below the lines clears the selection and the detail view.
  xwin::click(gui->win, 600, 250);  // below the last line: nothing selected
  EXPECT_EQ(gui->msg_detail->size(), 0);
}

}  // namespace
