/*
 * Builds one panel window and routes its widget events into the Console object. Each static cb_
 * function finds the Console through user data and calls its _i member. The window callback reads
 * the window's own user data. The buttons read their parent window's user data, because the
 * constructor hands this only to the window. Key buttons go through storeKey, which publishes the
 * code in keypress and then calls the notifier. The zoom switch copies its state into the display
 * widget and asks it to repaint.
 */
#include "console.h"

#include <cstdio>

void Console::cb_LCD_i(Fl_Double_Window*, void*) {
  // Closing only hides the panel: its display state and a pending key stay.
  LCD->hide();
}
void Console::cb_LCD(Fl_Double_Window* o, void* v) { ((Console*)(o->user_data()))->cb_LCD_i(o, v); }

void Console::cb_RedButton1_i(Fl_Button*, void*) { storeKey(KeyRed); }
void Console::cb_RedButton1(Fl_Button* o, void* v) {
  ((Console*)(o->parent()->user_data()))->cb_RedButton1_i(o, v);
}

void Console::cb_GreenButton2_i(Fl_Button*, void*) { storeKey(KeyGreen); }
void Console::cb_GreenButton2(Fl_Button* o, void* v) {
  ((Console*)(o->parent()->user_data()))->cb_GreenButton2_i(o, v);
}

void Console::cb_YellowButton3_i(Fl_Button*, void*) { storeKey(KeyYellow); }
void Console::cb_YellowButton3(Fl_Button* o, void* v) {
  ((Console*)(o->parent()->user_data()))->cb_YellowButton3_i(o, v);
}

void Console::cb_BlueButton4_i(Fl_Button*, void*) { storeKey(KeyBlue); }
void Console::cb_BlueButton4(Fl_Button* o, void* v) {
  ((Console*)(o->parent()->user_data()))->cb_BlueButton4_i(o, v);
}

void Console::cb_zoombutton_i(Fl_Light_Button*, void*) {
  // value() is nonzero while the light is on; zoom true shows the camera area doubled on the next
  // paint.
  TextGraphics->zoom = zoombutton->value() != 0;
  TextGraphics->redraw();
}
void Console::cb_zoombutton(Fl_Light_Button* o, void* v) {
  ((Console*)(o->parent()->user_data()))->cb_zoombutton_i(o, v);
}

void Console::storeKey(BYTE code) {
  // Storing before notifying means that whatever the notifier wakes already finds the new code in
  // keypress.
  keypress.store(code);
  if (keyNotify) keyNotify(keyNotifyArg);
}

void Console::setKeyNotifier(void (*notify)(void*), void* arg) {
  keyNotify = notify;
  keyNotifyArg = arg;
}

// Widgets created between the window and LCD->end() become the window's children, which is what
// lets each button callback reach this object through parent()->user_data().
Console::Console(int id) : console_id(id), keypress(0), keyNotify(nullptr), keyNotifyArg(nullptr) {
  LCD = new Fl_Double_Window(210, 277, "KibConsole v6.1");
  LCD->box(FL_UP_BOX);
  LCD->color((Fl_Color)50);
  LCD->callback((Fl_Callback*)cb_LCD, (void*)(this));
  LCD->when(FL_WHEN_CHANGED);
  {
    ImageBox = new Fl_Box(0, 0, 210, 275);
    ImageBox->image(image_KibBck);
    ImageBox->labelfont(1);
  }
  {
    RedButton1 = new Fl_Button(22, 235, 34, 33);
    RedButton1->color((Fl_Color)7);
    RedButton1->image(image_KibButton);
    RedButton1->callback((Fl_Callback*)cb_RedButton1);
  }
  {
    GreenButton2 = new Fl_Button(65, 235, 33, 33);
    GreenButton2->color((Fl_Color)7);
    GreenButton2->image(image_KibButton);
    GreenButton2->callback((Fl_Callback*)cb_GreenButton2);
  }
  {
    YellowButton3 = new Fl_Button(107, 235, 32, 33);
    YellowButton3->color((Fl_Color)7);
    YellowButton3->image(image_KibButton);
    YellowButton3->callback((Fl_Callback*)cb_YellowButton3);
  }
  {
    BlueButton4 = new Fl_Button(148, 235, 34, 33);
    BlueButton4->color((Fl_Color)7);
    BlueButton4->image(image_KibButton);
    BlueButton4->labelcolor((Fl_Color)16);
    BlueButton4->callback((Fl_Callback*)cb_BlueButton4);
  }
  {
    TextGraphics = new DualMode(25, 80, 170, 150);
    TextGraphics->type(12);
    TextGraphics->box(FL_FLAT_BOX);
    TextGraphics->color((Fl_Color)118);
    TextGraphics->selection_color((Fl_Color)118);
    TextGraphics->labeltype(FL_NO_LABEL);
    TextGraphics->labelfont(0);
    TextGraphics->labelsize(1);
    TextGraphics->labelcolor((Fl_Color)56);
    TextGraphics->textfont(5);
    TextGraphics->textsize(16);
    TextGraphics->align(Fl_Align(FL_ALIGN_WRAP));
    TextGraphics->when(FL_WHEN_RELEASE);
  }
  {
    Robot_id = new Fl_Output(169, 15, 30, 25, "Zentor:");
    Robot_id->color((Fl_Color)106);
    Robot_id->labelfont(1);
    Robot_id->labelcolor((Fl_Color)7);
    Robot_id->textfont(1);
    Robot_id->textcolor((Fl_Color)7);
    // The panel number is shown in hexadecimal, so an id of 10 shows "A".
    std::snprintf(idText, sizeof idText, "%X", console_id);
    Robot_id->value(idText);
  }
  {
    zoombutton = new Fl_Light_Button(15, 20, 55, 15, "zoom");
    // Starts switched on, matching the zoom = true that DualMode's constructor sets, so the switch
    // and the widget agree before the first click.
    zoombutton->value(1);
    zoombutton->color((Fl_Color)8);
    zoombutton->selection_color((Fl_Color)87);
    zoombutton->labelsize(10);
    zoombutton->callback((Fl_Callback*)cb_zoombutton);
  }
  LCD->end();
}

// Answers from the window itself, so a panel closed through cb_LCD, which only hides it, reports
// that state here.
int Console::shown() { return LCD->shown(); }
