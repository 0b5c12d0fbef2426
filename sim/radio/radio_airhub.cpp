// Simulated air for radio stations: joins N pseudo-terminals into one radio
// channel. Every byte a station writes takes one byte time (10 bits at the
// baud rate) on the air and reaches every other station, never its sender.
// Bytes of two stations sending in the same byte time collide and reach the
// listeners garbled. Bit errors and lost bytes can be injected, and the
// frames seen are traced:
//   tx port=K T to=A from=B next=C len=L ok|bad HEX   frame as a station sent it
//   air T to=A from=B next=C len=L ok|bad HEX         frame as the listeners heard it
//
// usage: radio_airhub [--ports N] [--baud B] [--ber P] [--loss P] [--seed S]
//                     [--link DIR] [--no-trace]
// It prints "port K PATH" for each station's serial device and then "ready";
// --link DIR also makes DIR/comK symlinks. SIGTERM or SIGINT ends it after a
// "stats ..." line.
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "frame.h"
#include "os_timer.h"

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
  std::deque<unsigned char> tx;     // written by the station, not yet on the air
  std::vector<unsigned char> rx;    // heard, to be handed to the station
  radio_frame decoder;              // the station's own frames, for the trace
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
  for (int i = 0; i < len && MSGCONT + i < FRAME_BUFSIZE; i++) printf("%02x", f->lowbuf[MSGCONT + i]);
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

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Options opt;
  static const struct option longopts[] = {
      {"ports", required_argument, 0, 'p'}, {"baud", required_argument, 0, 'b'},
      {"ber", required_argument, 0, 'e'},   {"loss", required_argument, 0, 'l'},
      {"seed", required_argument, 0, 's'},  {"link", required_argument, 0, 'k'},
      {"no-trace", no_argument, 0, 'n'},    {0, 0, 0, 0}};
  int o;
  while ((o = getopt_long(argc, argv, "", longopts, nullptr)) != -1) {
    switch (o) {
      case 'p': opt.ports = atoi(optarg); break;
      case 'b': opt.baud = atoi(optarg); break;
      case 'e': opt.ber = atof(optarg); break;
      case 'l': opt.loss = atof(optarg); break;
      case 's': opt.seed = strtoull(optarg, nullptr, 10); break;
      case 'k': opt.link = optarg; break;
      case 'n': opt.trace = false; break;
      default:
        fprintf(stderr, "usage: radio_airhub [--ports N] [--baud B] [--ber P] [--loss P] "
                        "[--seed S] [--link DIR] [--no-trace]\n");
        return 2;
    }
  }
  if (opt.ports < 1 || opt.ports > 16 || opt.baud < 300) {
    fprintf(stderr, "radio_airhub: 1 to 16 ports and a baud rate of at least 300\n");
    return 2;
  }
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  signal(SIGPIPE, SIG_IGN);

  std::vector<Station> st(opt.ports);
  for (int k = 0; k < opt.ports; k++) {
    if (!open_station(st[k])) {
      perror("radio_airhub: pseudo-terminal");
      return 1;
    }
    if (opt.link) {
      std::string l = std::string(opt.link) + "/com" + std::to_string(k + 1);
      unlink(l.c_str());
      if (symlink(st[k].path.c_str(), l.c_str()) != 0) perror(l.c_str());
    }
    printf("port %d %s\n", k + 1, st[k].path.c_str());
  }
  printf("ready\n");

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
