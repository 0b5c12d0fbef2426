// Helpers for tests that drive real toolkit windows on an X display (Xvfb in
// the test scripts): pump events, read back what a window shows, click through
// the X test extension, and close a window the way a window manager asks to.
#ifndef VX_TEST_XWIN_H
#define VX_TEST_XWIN_H

#include <ostream>
#include <string>
#include <vector>

class Fl_Window;

namespace xwin {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// Runs the toolkit's event loop for about ms milliseconds.
void pump(int ms);
// Shows the window and waits until it is mapped and drawn.
void showAndWait(Fl_Window* w);

// A snapshot of what the window shows now (after drawing any pending damage).
class Shot {
 public:
  explicit Shot(Fl_Window* w);
  Rgb at(int x, int y) const;
  int width() const { return w_; }
  int height() const { return h_; }
  // Counts pixels of colour c inside the rectangle.
  int count(int x, int y, int w, int h, Rgb c) const;
  bool savePpm(const std::string& path) const;
  // Saves the shot as VX_SHOT_DIR/NAME.ppm when that variable is set, to be
  // looked at by hand; otherwise a test leaves no picture behind.
  void saveIfAsked(const std::string& name) const;

 private:
  int w_ = 0, h_ = 0;
  std::vector<unsigned char> rgb_;
};

// Mouse actions at window coordinates, through xdotool (the X test extension).
void click(Fl_Window* w, int x, int y);
void press(Fl_Window* w, int x, int y);
void moveTo(Fl_Window* w, int x, int y);
void release();

// Sends WM_DELETE_WINDOW to the window, as a window manager does on close.
void sendDelete(Fl_Window* w);

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

}  // namespace xwin

#endif
