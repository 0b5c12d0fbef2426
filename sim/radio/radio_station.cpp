// A radio station for the simulated air: runs the radio library as any
// station id on a serial port and takes a small command language on
// standard input, one command a line:
//
//   send TO TEXT        queue a USER message (text as payload)
//   ossend TO HEX       queue an OS message (payload in hex)
//   burst TO COUNT LEN  queue COUNT USER messages of LEN bytes (LEN >= 4),
//                       each carrying its sequence number; waits for room
//   status              print the ring map and the radio mode, and on a
//                       second line the frames dropped on receipt by cause:
//                       drops full=N held=N long=N cut=N flushed=N
//   quit                stop the radio and end
//
// Every received message is printed as
//   recv USER|OS from=N len=L hex=...
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os_timer.h"
#include "sim_args.h"
#include "stubs.h"

static const char kUsage[] =
    "usage: radio_station --id N [--com K] [--speed IDX] [--debug D] [--retry]\n"
    "  --id N       station number, 0 to 15\n"
    "  --com K      serial port COMK, 1 to 24 (default 1); PCRADIO_COMK may name\n"
    "               the device\n"
    "  --speed IDX  baud index 0..7 (default 4, 115200 baud)\n"
    "  --debug D    trace level of the radio library, 0 to 3 (default 0)\n"
    "  --retry      start again after a start that heard no ring\n"
    "  -h, --help   this text\n"
    "Commands on standard input, one a line: send TO TEXT, ossend TO HEX,\n"
    "burst TO COUNT LEN, status, quit.\n";

static void print_received(void) {
  BYTE id, buf[MSGMAXLEN];
  int len;
  while (RADIO_Check() > 0) {
    RADIO_Recv(&id, &len, buf);
    printf("recv USER from=%d len=%d hex=", id, len);
    for (int i = 0; i < len; i++) printf("%02x", buf[i]);
    printf("\n");
  }
  while (RADIO_SysCheck() > 0) {
    RADIO_SysRecv(&id, &len, buf);
    printf("recv OS from=%d len=%d hex=", id, len);
    for (int i = 0; i < len; i++) printf("%02x", buf[i]);
    printf("\n");
  }
}

static void print_status(void) {
  RadioStatus s;
  RADIOGetStatus(&s);
  printf("status master=%d active=", s.master == 0xFF ? -1 : s.master);
  bool first = true;
  for (int i = 0; i < MAXKIB; i++)
    if (s.active[i]) {
      printf(first ? "%d" : ",%d", i);
      first = false;
    }
  if (first) printf("-");
  printf(" mode=%s\n", lowmode_now() ? "send" : "receive");
  RadioDrops d;
  RADIO_GetDrops(&d);
  printf("drops full=%d held=%d long=%d cut=%d flushed=%d\n", d.queueFull, d.queueHeld, d.tooLong,
         d.cutOff, d.flushed);
}

static int hexval(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  c |= 0x20;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

static void burst(int to, int count, int len) {
  if (len < 4) len = 4;
  if (len > MSGMAXLEN) len = MSGMAXLEN;
  for (int seq = 0; seq < count; seq++) {
    BYTE m[MSGMAXLEN];
    m[0] = seq >> 24;
    m[1] = seq >> 16;
    m[2] = seq >> 8;
    m[3] = seq;
    for (int i = 4; i < len; i++) m[i] = (BYTE)(seq + i);
    while (RADIOSend(to, len, m) != 0) {
      print_received();
      OS_Sleep(1);
    }
    print_received();
  }
  printf("burst queued %d\n", count);
}

static bool command(char* line) {
  char* nl = strchr(line, '\n');
  if (nl) *nl = 0;
  char cmd[32] = "";
  int to = 0, n = 0;
  if (sscanf(line, "%31s", cmd) != 1) return true;
  std::string c = cmd;
  if (c == "quit") return false;
  if (c == "status") {
    print_status();
  } else if (c == "send") {
    char* text = nullptr;
    if (sscanf(line, "send %d %n", &to, &n) >= 1) text = line + n;
    int len = text ? (int)strlen(text) : 0;
    printf("send %d\n", RADIOSend(to, len, (BYTE*)text));
  } else if (c == "ossend") {
    char hex[256] = "";
    BYTE m[128];
    int len = 0;
    sscanf(line, "ossend %d %255s", &to, hex);
    for (int i = 0; hex[i] && hex[i + 1] && len < (int)sizeof m; i += 2)
      m[len++] = (BYTE)(hexval(hex[i]) * 16 + hexval(hex[i + 1]));
    printf("ossend %d\n", RADIO_SysSend(OS, to, len, m));
  } else if (c == "burst") {
    int count = 0, len = 4;
    if (sscanf(line, "burst %d %d %d", &to, &count, &len) >= 2) burst(to, count, len);
  } else {
    printf("unknown command %s\n", cmd);
  }
  return true;
}

static const struct option kOptions[] = {{"id", required_argument, 0, 'i'},
                                         {"com", required_argument, 0, 'c'},
                                         {"speed", required_argument, 0, 's'},
                                         {"debug", required_argument, 0, 'd'},
                                         {"retry", no_argument, 0, 'r'},
                                         {"help", no_argument, 0, 'h'},
                                         {0, 0, 0, 0}};

struct Options {
  int id = -1, com = 1, speed = DEFAULT_RADIO_SPEED, debug = 0;
  bool retry = false;
};

// Takes one option's value into opt; false for a wrong one. Station number
// above 15, baud index and debug level are the radio library's to refuse: it
// reports them at the start.
static bool option_value(int o, const char* arg, void* ctx) {
  Options* opt = (Options*)ctx;
  long long n = 0;
  switch (o) {
    case 'r': opt->retry = true; return true;
    case 'i':
      if (!arg_int(arg, 0, INT_MAX, &n)) return false;
      opt->id = (int)n;
      return true;
    case 'c':
      if (!arg_int(arg, 1, 24, &n)) return false;
      opt->com = (int)n;
      return true;
    case 's':
      if (!arg_int(arg, INT_MIN, INT_MAX, &n)) return false;
      opt->speed = (int)n;
      return true;
    case 'd':
      if (!arg_int(arg, INT_MIN, INT_MAX, &n)) return false;
      opt->debug = (int)n;
      return true;
    default: return false;
  }
}

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  Options opt;
  int prc = parse_args(argc, argv, "radio_station", kUsage, kOptions, option_value, &opt);
  if (prc == ARGS_RUN && opt.id < 0) {
    fprintf(stderr, "radio_station: --id is missing\n%s", kUsage);
    prc = ARGS_WRONG;
  }
  if (prc != ARGS_RUN) return prc == ARGS_HELP_SHOWN ? 0 : 2;
  RadioIOParameters p;
  RADIOGetIoctl(&p);
  p.interface = 30 + opt.com - 1;
  p.speed = opt.speed;
  p.id = opt.id;
  p.debug = opt.debug;
  RADIOSetIoctl(p);
  int rc;
  do {
    rc = RADIOInit();
    printf("init %d\n", rc);
  } while (rc == RADIO_INIT_TIMEOUT && opt.retry);
  if (rc != 0) return 1;
  print_status();

  // Commands are read with read(), not stdio, so that poll() sees every line
  // that is waiting.
  std::string pending;
  bool running = true;
  while (running) {
    struct pollfd pfd = {0, POLLIN, 0};
    int r = poll(&pfd, 1, 10);
    print_received();
    if (r <= 0) continue;
    char buf[512];
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, n);
    size_t nl;
    while (running && (nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl + 1);
      pending.erase(0, nl + 1);
      if (line.size() > 500) continue;  // no command is this long
      std::vector<char> l(line.begin(), line.end());
      l.push_back(0);
      running = command(l.data());
    }
  }
  printf("term %d\n", RADIOTerm());
  return 0;
}
