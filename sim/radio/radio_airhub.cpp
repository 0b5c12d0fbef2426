// Simulated air for radio stations: joins N pseudo-terminals into one radio
// channel. Every byte a station writes takes one byte time (10 bits at the
// baud rate) on the air and reaches every other station, never its sender.
// Bytes of two stations sending in the same byte time collide and reach the
// listeners garbled. Bit errors and lost bytes can be injected, and the
// frames seen are traced:
//   tx port=K T to=A from=B next=C len=L ok|bad HEX   frame as a station sent it
//   air T to=A from=B next=C len=L ok|bad HEX         frame as the listeners heard it
//
// It prints "port K PATH" for each station's serial device and then "ready";
// --link DIR also makes DIR/comK symlinks. SIGTERM or SIGINT ends it after a
// "stats ..." line. The options are in the usage text below.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "frame.h"
#include "os_timer.h"
#include "sim_args.h"

namespace {

volatile sig_atomic_t stop_flag = 0;
void on_signal(int) { stop_flag = 1; }

// Small deterministic generator so a seed repeats a run's damage.
struct Rng {
  unsigned long long s;
  double uniform() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (s >> 11) * (1.0 / 9007199254740992.0);
  }
  int below(int n) { return (int)(uniform() * n); }
};

struct Station {
  int master = -1;
  int slave_keep = -1;  // keeps the line up while no station has it open
  std::string path;
  std::deque<unsigned char> tx;   // written by the station, not yet on the air
  std::vector<unsigned char> rx;  // heard, to be handed to the station
  radio_frame decoder;            // the station's own frames, for the trace
};

struct Options {
  int ports = 3;
  int baud = 115200;
  double ber = 0;
  double loss = 0;
  unsigned long long seed = 1;
  const char* link = nullptr;
  bool trace = true;
};

void trace_frame(const char* prefix, radio_frame* f) {
  static const char letters[] = "TOUSWA";
  int type = f->lowbuf[MSGTYPE];
  int len = f->lowbuf[MSGLEN];
  bool ok = frame_received_checksum(f) == frame_computed_checksum(f);
  printf("%s %c to=%d from=%d next=%d len=%d %s ", prefix, type <= 5 ? letters[type] : 'X',
         f->lowbuf[MSGTOID], f->lowbuf[MSGFROMID], f->lowbuf[MSGNEXTID], len, ok ? "ok" : "bad");
  for (int i = 0; i < len && MSGCONT + i < FRAME_BUFSIZE; i++)
    printf("%02x", f->lowbuf[MSGCONT + i]);
  printf("\n");
}

void feed(radio_frame* f, unsigned char c, const char* prefix, bool trace) {
  if (frame_receive_byte(f, c) == FRAME_COMPLETE) {
    if (trace) trace_frame(prefix, f);
    frame_receive_reset(f);
  }
}

bool open_station(Station& s) {
  s.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (s.master < 0 || grantpt(s.master) != 0 || unlockpt(s.master) != 0) return false;
  s.path = ptsname(s.master);
  s.slave_keep = open(s.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (s.slave_keep < 0) return false;
  // Raw from the start: a cooked line would echo what the hub delivers back
  // to the hub as if the station had sent it.
  struct termios t;
  if (tcgetattr(s.slave_keep, &t) != 0) return false;
  cfmakeraw(&t);
  tcsetattr(s.slave_keep, TCSANOW, &t);
  memset(&s.decoder, 0, sizeof s.decoder);
  return true;
}

const char kUsage[] =
    "usage: radio_airhub [--ports N] [--baud B] [--ber P] [--loss P] [--seed S] [--link DIR] "
    "[--no-trace]\n"
    "  --ports N    stations on the air, 1 to 16 (default 3)\n"
    "  --baud B     baud rate of the air, at least 300 (default 115200)\n"
    "  --ber P      chance that a bit on the air flips, 0 to 1 (default 0)\n"
    "  --loss P     chance that a byte on the air is lost, 0 to 1 (default 0)\n"
    "  --seed S     seed of the injected damage, so that a run repeats (default 1)\n"
    "  --link DIR   also make the links DIR/com1 .. DIR/comN to the ports;\n"
    "               DIR is made if it is missing\n"
    "  --no-trace   no frame trace lines\n"
    "  -h, --help   this text\n"
    "Prints \"port K PATH\" for each station's serial device, then \"ready\".\n"
    "SIGTERM or SIGINT ends it after a \"stats ...\" line.\n";

const struct option kOptions[] = {{"ports", required_argument, 0, 'p'},
                                  {"baud", required_argument, 0, 'b'},
                                  {"ber", required_argument, 0, 'e'},
                                  {"loss", required_argument, 0, 'l'},
                                  {"seed", required_argument, 0, 's'},
                                  {"link", required_argument, 0, 'k'},
                                  {"no-trace", no_argument, 0, 'n'},
                                  {"help", no_argument, 0, 'h'},
                                  {0, 0, 0, 0}};

// Takes one option's value into the Options at ctx; false for a wrong one.
bool option_value(int o, const char* arg, void* ctx) {
  Options* opt = (Options*)ctx;
  long long n = 0;
  switch (o) {
    case 'p':
      if (!arg_int(arg, 1, 16, &n)) return false;
      opt->ports = (int)n;
      return true;
    case 'b':
      if (!arg_int(arg, 300, INT_MAX, &n)) return false;
      opt->baud = (int)n;
      return true;
    case 's':
      if (!arg_int(arg, 0, LLONG_MAX, &n)) return false;
      opt->seed = (unsigned long long)n;
      return true;
    case 'e': return arg_real(arg, 0, 1, &opt->ber);
    case 'l': return arg_real(arg, 0, 1, &opt->loss);
    case 'k':
      if (!*arg) return false;  // the links would land in /
      opt->link = arg;
      return true;
    case 'n': opt->trace = false; return true;
    default: return false;
  }
}

// Makes the folder and its missing parents, as mkdir -p does.
bool make_folder(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); i++) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    struct stat st;
    if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      fprintf(stderr, "radio_airhub: cannot make folder %s: %s\n", part.c_str(), strerror(errno));
      return false;
    }
    if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      fprintf(stderr, "radio_airhub: %s is not a folder\n", part.c_str());
      return false;
    }
  }
  return true;
}

// Replaces DIR/comK by a link to the station's device.
bool make_link(const char* dir, int k, const Station& s) {
  std::string l = std::string(dir) + "/com" + std::to_string(k);
  unlink(l.c_str());
  if (symlink(s.path.c_str(), l.c_str()) == 0) return true;
  fprintf(stderr, "radio_airhub: cannot make link %s: %s\n", l.c_str(), strerror(errno));
  return false;
}

// Opens every station's pseudo-terminal and makes the links; nothing is
// printed on stdout unless all of it worked.
bool open_air(const Options& opt, std::vector<Station>& st) {
  if (opt.link && !make_folder(opt.link)) return false;
  for (int k = 0; k < opt.ports; k++) {
    if (!open_station(st[k])) {
      perror("radio_airhub: pseudo-terminal");
      return false;
    }
    if (opt.link && !make_link(opt.link, k + 1, st[k])) return false;
  }
  for (int k = 0; k < opt.ports; k++) printf("port %d %s\n", k + 1, st[k].path.c_str());
  printf("ready\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Options opt;
  int rc = parse_args(argc, argv, "radio_airhub", kUsage, kOptions, option_value, &opt);
  if (rc != ARGS_RUN) return rc == ARGS_HELP_SHOWN ? 0 : 2;
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  signal(SIGPIPE, SIG_IGN);

  std::vector<Station> st(opt.ports);
  if (!open_air(opt, st)) return 1;

  Rng rng{opt.seed ? opt.seed : 1};
  radio_frame air;
  memset(&air, 0, sizeof air);
  const long long slot_ns = 10LL * 1000000000LL / opt.baud;
  long long air_time = os_now_ns();
  unsigned long long bytes_on_air = 0, collisions = 0, flipped = 0, lost = 0, dropped = 0;

  std::vector<struct pollfd> pfds(opt.ports);
  std::vector<bool> sending(opt.ports);
  while (!stop_flag) {
    bool busy = false;
    for (auto& s : st) busy = busy || !s.tx.empty();
    for (int k = 0; k < opt.ports; k++) pfds[k] = {st[k].master, POLLIN, 0};
    // While bytes are on the air wake every millisecond to pace them.
    int r = poll(pfds.data(), pfds.size(), busy ? 1 : 100);
    if (r < 0 && errno != EINTR) break;
    for (int k = 0; k < opt.ports; k++) {
      if (!(pfds[k].revents & POLLIN)) continue;
      unsigned char buf[4096];
      ssize_t n = read(st[k].master, buf, sizeof buf);
      for (ssize_t i = 0; i < n; i++) {
        st[k].tx.push_back(buf[i]);
        feed(&st[k].decoder, buf[i], ("tx port=" + std::to_string(k + 1)).c_str(), opt.trace);
      }
    }
    long long now = os_now_ns();
    if (!busy) air_time = now;  // an idle channel earns no credit
    busy = false;
    for (auto& s : st) busy = busy || !s.tx.empty();
    while (busy && air_time + slot_ns <= now) {
      air_time += slot_ns;
      int senders = 0;
      unsigned char byte = 0;
      for (int k = 0; k < opt.ports; k++) {
        sending[k] = !st[k].tx.empty();
        if (!sending[k]) continue;
        unsigned char c = st[k].tx.front();
        st[k].tx.pop_front();
        byte = senders ? (unsigned char)(byte ^ c ^ 0x5A) : c;
        senders++;
      }
      if (senders == 0) break;
      if (senders > 1) collisions++;
      bool keep = true;
      if (opt.loss > 0 && rng.uniform() < opt.loss) {
        keep = false;
        lost++;
      }
      if (opt.ber > 0)
        for (int bit = 0; bit < 8; bit++)
          if (rng.uniform() < opt.ber) {
            byte ^= (unsigned char)(1 << bit);
            flipped++;
          }
      if (keep) {
        bytes_on_air++;
        feed(&air, byte, "air", opt.trace);
        // A station hears nothing while it sends.
        for (int k = 0; k < opt.ports; k++)
          if (!sending[k]) st[k].rx.push_back(byte);
      }
      busy = false;
      for (auto& s : st) busy = busy || !s.tx.empty();
    }
    for (auto& s : st) {
      if (s.rx.empty()) continue;
      ssize_t n = write(s.master, s.rx.data(), s.rx.size());
      if (n < 0) n = 0;  // a station that does not read loses what it missed
      dropped += s.rx.size() - n;
      s.rx.clear();
    }
  }
  printf("stats bytes=%llu collisions=%llu flipped=%llu lost=%llu undelivered=%llu\n", bytes_on_air,
         collisions, flipped, lost, dropped);
  return 0;
}
