/*
 * Drives toolkit windows on an X display for tests. Each action first flushes the toolkit and
 * syncs with the X server so earlier requests are handled. It then runs the event loop for a fixed
 * time so the window can react and redraw. Shot copies a window's pixels into an RGB byte array,
 * three bytes per pixel, row by row.
 */
#include "xwin.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xwin {

void pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    Fl::wait(0.01);
    Fl::flush();
  }
}

void showAndWait(Fl_Window* w) {
  w->show();
  // Waits at most 200 rounds of 10 ms for the window to become visible, then pumps 150 ms more so
  // it gets drawn.
  for (int i = 0; i < 200 && !w->visible(); i++) Fl::wait(0.01);
  pump(150);
}

Shot::Shot(Fl_Window* w) {
  Fl::flush();
  // Pushes pending drawing to the server and waits until it is processed, so the image includes
  // it.
  XSync(fl_display, False);
  w_ = w->w();
  h_ = w->h();
  XImage* img = XGetImage(fl_display, fl_xid(w), 0, 0, w_, h_, AllPlanes, ZPixmap);
  // Zero-filled before the fetch, so a failed XGetImage leaves a black shot that still has the
  // window's size.
  rgb_.assign(static_cast<size_t>(w_) * h_ * 3, 0);
  if (!img) return;
  // Counts the trailing zero bits of a channel mask: a red mask of 0xFF0000 gives 16, so pixel
  // 0x123456 yields red 0x12.
  auto shiftOf = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      s++;
    }
    return s;
  };
  int rs = shiftOf(img->red_mask), gs = shiftOf(img->green_mask), bs = shiftOf(img->blue_mask);
  for (int y = 0; y < h_; y++) {
    for (int x = 0; x < w_; x++) {
      unsigned long p = XGetPixel(img, x, y);
      unsigned char* o = &rgb_[(static_cast<size_t>(y) * w_ + x) * 3];
      o[0] = static_cast<unsigned char>((p & img->red_mask) >> rs);
      o[1] = static_cast<unsigned char>((p & img->green_mask) >> gs);
      o[2] = static_cast<unsigned char>((p & img->blue_mask) >> bs);
    }
  }
  XDestroyImage(img);
}

Rgb Shot::at(int x, int y) const {
  // Outside the shot every channel is -1, which no pixel holds, so count over a rectangle that
  // passes an edge counts only the pixels inside.
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return {-1, -1, -1};
  const unsigned char* p = &rgb_[(static_cast<size_t>(y) * w_ + x) * 3];
  return {p[0], p[1], p[2]};
}

int Shot::count(int x, int y, int w, int h, Rgb c) const {
  int n = 0;
  for (int yy = y; yy < y + h; yy++)
    for (int xx = x; xx < x + w; xx++)
      if (at(xx, yy) == c) n++;
  return n;
}

bool Shot::savePpm(const std::string& path) const {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", w_, h_);
  bool ok = fwrite(rgb_.data(), 1, rgb_.size(), f) == rgb_.size();
  // Succeeds only if every byte was written and the file closed without error.
  return fclose(f) == 0 && ok;
}

void Shot::saveIfAsked(const std::string& name) const {
  if (const char* dir = getenv("VX_SHOT_DIR")) savePpm(std::string(dir) + "/" + name + ".ppm");
}

namespace {
// No --sync on mousemove: it waits for the pointer to move, forever when it
// already stands there. The X test requests are handled in order anyway.
void xdotool(const std::string& args) {
  Fl::flush();
  XSync(fl_display, False);
  std::string cmd = "xdotool " + args;
  if (std::system(cmd.c_str()) != 0) fprintf(stderr, "xdotool failed: %s\n", cmd.c_str());
}
std::string moveArgs(Fl_Window* w, int x, int y) {
  return "mousemove --window " + std::to_string(fl_xid(w)) + " " + std::to_string(x) + " " +
         std::to_string(y);
}
}  // namespace

void click(Fl_Window* w, int x, int y) {
  xdotool(moveArgs(w, x, y) + " mousedown 1 mouseup 1");
  pump(100);
}

void press(Fl_Window* w, int x, int y) {
  xdotool(moveArgs(w, x, y) + " mousedown 1");
  pump(100);
}

void moveTo(Fl_Window* w, int x, int y) {
  xdotool(moveArgs(w, x, y));
  pump(100);
}

void release() {
  xdotool("mouseup 1");
  pump(100);
}

void sendDelete(Fl_Window* w) {
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = fl_xid(w);
  ev.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(fl_display, fl_xid(w), False, NoEventMask, &ev);
  XFlush(fl_display);
  pump(150);
}

}  // namespace xwin
