// vigilon-benchx: the benchmark's eyes and finger on the X display, fast
// enough to time what happens in well under a millisecond (a shell loop of
// xdotool and screenshots is not).
//
//   vigilon-benchx pixel X Y
//       prints the colour at root position X Y as a 24-bit number
//   vigilon-benchx wait-colours MS X Y COLOUR [X Y COLOUR ...]
//       looks at every point until it shows its colour, at most MS; prints
//       "I T" per point (T the monotonic clock in microseconds, -1 if never)
//   vigilon-benchx watch MS X Y [STOP]
//       samples the point for MS, or until it shows colour STOP; prints
//       "T COLOUR" whenever it changes
//   vigilon-benchx keys X Y COUNT GAP_MS FILE
//       clicks COUNT times at X Y through the X test extension, GAP_MS
//       apart; after each click waits for the next line "key XX at T" in
//       FILE (the robot stand-in's output) and prints the click-to-robot
//       times: "keys N median US p99 US max US lost N"
// Colours are red << 16 | green << 8 | blue, decimal or 0x hex.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

Display* g_dpy;

long long nowMicros() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// Shifts a colour channel out of a pixel by the visual's mask.
unsigned channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) shift++;
  unsigned long v = (pixel & mask) >> shift;
  unsigned long max = mask >> shift;
  return (unsigned)(v * 255 / max);
}

long colourAt(int x, int y) {
  XImage* img = XGetImage(g_dpy, DefaultRootWindow(g_dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return -1;
  unsigned long p = XGetPixel(img, 0, 0);
  long c = (long)channel(p, img->red_mask) << 16 | (long)channel(p, img->green_mask) << 8 |
           (long)channel(p, img->blue_mask);
  XDestroyImage(img);
  return c;
}

int waitColours(int ms, const std::vector<long>& a) {
  size_t n = a.size() / 3;
  std::vector<long long> seen(n, -1);
  long long end = nowMicros() + ms * 1000LL;
  size_t left = n;
  while (left > 0 && nowMicros() < end) {
    for (size_t i = 0; i < n; i++) {
      if (seen[i] >= 0) continue;
      if (colourAt((int)a[3 * i], (int)a[3 * i + 1]) == a[3 * i + 2]) {
        seen[i] = nowMicros();
        left--;
      }
    }
    usleep(500);
  }
  for (size_t i = 0; i < n; i++) printf("%zu %lld\n", i, seen[i]);
  return 0;
}

int watch(int ms, int x, int y, long stop) {
  long long end = nowMicros() + ms * 1000LL;
  long last = -2;
  while (nowMicros() < end) {
    long c = colourAt(x, y);
    if (c != last) {
      printf("%lld %ld\n", nowMicros(), c);
      fflush(stdout);  // the script may stop the watch by a signal
      last = c;
    }
    if (c == stop) break;
    usleep(1000);
  }
  return 0;
}

// ---- clicks through the X test extension, loaded at run time: only its
// library is installed, as xdotool's, not its header.
typedef int (*FakeMotion)(Display*, int, int, int, unsigned long);
typedef int (*FakeButton)(Display*, unsigned, Bool, unsigned long);

// The time stamp of the next "key XX at T" line of the file after offset.
long long nextKeyStamp(FILE* f, long* offset, int timeoutMs) {
  long long end = nowMicros() + timeoutMs * 1000LL;
  char line[256];
  while (nowMicros() < end) {
    clearerr(f);
    fseek(f, *offset, SEEK_SET);
    if (fgets(line, sizeof line, f) && strchr(line, '\n')) {
      *offset = ftell(f);
      long long t;
      unsigned key;
      if (sscanf(line, "key %x at %lld", &key, &t) == 2) return t;
      continue;
    }
    usleep(100);
  }
  return -1;
}

int keys(int x, int y, int count, int gapMs, const char* path) {
  void* lib = dlopen("libXtst.so.6", RTLD_NOW);
  FakeMotion motion = lib ? (FakeMotion)dlsym(lib, "XTestFakeMotionEvent") : nullptr;
  FakeButton button = lib ? (FakeButton)dlsym(lib, "XTestFakeButtonEvent") : nullptr;
  if (!motion || !button) {
    fprintf(stderr, "vigilon-benchx: no X test extension library (libXtst.so.6)\n");
    return 1;
  }
  FILE* f = fopen(path, "r");
  if (!f) {
    perror(path);
    return 1;
  }
  fseek(f, 0, SEEK_END);
  long offset = ftell(f);
  motion(g_dpy, -1, x, y, CurrentTime);
  XSync(g_dpy, False);
  usleep(20000);
  std::vector<double> us;
  int lost = 0;
  for (int i = 0; i < count; i++) {
    long long t0 = nowMicros();
    button(g_dpy, 1, True, CurrentTime);
    button(g_dpy, 1, False, CurrentTime);
    XFlush(g_dpy);
    long long t = nextKeyStamp(f, &offset, 2000);
    if (t < 0)
      lost++;
    else
      us.push_back((double)(t - t0));
    usleep(gapMs * 1000);
  }
  fclose(f);
  std::sort(us.begin(), us.end());
  if (us.empty()) {
    printf("keys 0 median -1 p99 -1 max -1 lost %d\n", lost);
    return 0;
  }
  printf("keys %zu median %.0f p99 %.0f max %.0f lost %d\n", us.size(), us[us.size() / 2],
         us[std::min(us.size() - 1, us.size() * 99 / 100)], us.back(), lost);
  return 0;
}

int usage() {
  fprintf(
      stderr,
      "usage: vigilon-benchx pixel X Y | wait-colours MS X Y COLOUR... | watch MS X Y [STOP] |\n"
      "       keys X Y COUNT GAP_MS FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  std::vector<long> a;
  for (int i = 2; i < argc; i++) a.push_back(strtol(argv[i], nullptr, 0));
  g_dpy = XOpenDisplay(nullptr);
  if (!g_dpy) {
    fprintf(stderr, "vigilon-benchx: cannot open the display\n");
    return 1;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (cmd == "pixel" && a.size() == 2) return printf("%ld\n", colourAt((int)a[0], (int)a[1])) < 0;
  if (cmd == "wait-colours" && a.size() >= 4 && (a.size() - 1) % 3 == 0)
    return waitColours((int)a[0], std::vector<long>(a.begin() + 1, a.end()));
  if (cmd == "watch" && (a.size() == 3 || a.size() == 4))
    return watch((int)a[0], (int)a[1], (int)a[2], a.size() == 4 ? a[3] : -1);
  if (cmd == "keys" && argc == 7) return keys((int)a[0], (int)a[1], (int)a[2], (int)a[3], argv[6]);
  return usage();
}
