// vigilon-robot: a stand-in for one robot on Vigilon's TCP link. It connects
// to Vigilon's port and plays a script; the usage text below (kUsage, printed
// by --help) lists the options and the script commands.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vantix_types.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// Server address and port, replaced by --server ADDR[:PORT]; g_from, when set, is the local
// address bound before connecting, and g_id fills the fourth byte of every framed message.
std::string g_server = "10.213.0.1";
int g_port = 10001;
std::string g_from;
int g_id = 0;

// Socket of the current link, -1 while none is up; endLink and reset set it back to -1, and
// sendBytes fails while it is -1.
int g_fd = -1;
// Piece mode of sendBytes: 0 sends whole, a positive size splits writes into that size, and a
// negative one draws sizes 1..64 from g_rng, whose fixed seed makes the random split the same on
// every run.
int g_pieceSize = 0;
int g_pieceDelayMs = 0;
std::mt19937 g_rng(7);

// What the reader thread saw.
std::mutex g_m;
// Notified whenever the reader queues a key or sees the link end; waitKey and expect-closed wait
// on it while holding g_m.
std::condition_variable g_cv;
std::deque<int> g_keys;
bool g_closed = false;
// Written by the script thread and read by the reader thread without g_m, so it is atomic.
std::atomic<bool> g_stampKeys(false);

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Microseconds of CLOCK_MONOTONIC, which is the T printed by stamp-keys and stream; changes to the
// wall clock do not move it.
long long monotonicMicros() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// Reads Vigilon's side of the link and picks out the key messages.
void reader(int fd) {
  // Bytes carry over between recv calls, so a message split across reads is parsed only once it is
  // whole.
  Bytes stream;
  unsigned char buf[256];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    stream.insert(stream.end(), buf, buf + n);
    for (;;) {
      size_t s = 0;
      while (s < stream.size() && stream[s] != START_BYTE) s++;
      stream.erase(stream.begin(), stream.begin() + (long)s);
      if (stream.size() < 6) break;
      // The header is six bytes, with a big-endian payload length in bytes 4 and 5; for example 00
      // 02 gives len 2 and a whole message of 8 bytes.
      size_t len = ((size_t)stream[4] << 8) | stream[5];
      if (stream.size() < 6 + len) break;
      // Only an OS message with these header bytes and exactly two payload bytes, the first being
      // CODEKeyPressed, counts as a key; its second payload byte, stream[7], is the key code.
      if (stream[1] == OS && stream[2] == 7 && stream[3] == PCID && len == 2 &&
          stream[6] == CODEKeyPressed) {
        if (g_stampKeys)
          printf("key %02X at %lld\n", stream[7], monotonicMicros());
        else
          printf("key %02X\n", stream[7]);
        // The line is flushed before the key is queued, so it appears before anything the script
        // prints after waking.
        fflush(stdout);
        std::lock_guard<std::mutex> g(g_m);
        g_keys.push_back(stream[7]);
        g_cv.notify_all();
      } else {
        printf("unexpected message from Vigilon, %zu bytes\n", 6 + len);
      }
      // The message is removed whether it matched or not, so the inner loop goes on to the next
      // one in the buffer.
      stream.erase(stream.begin(), stream.begin() + (long)(6 + len));
    }
  }
  // recv returning 0 or an error ends the loop; g_closed then wakes expect-closed, while a waitKey
  // in progress keeps waiting until its timeout because its condition does not test g_closed.
  std::lock_guard<std::mutex> g(g_m);
  g_closed = true;
  g_cv.notify_all();
}

std::thread g_reader;

void endLink() {
  if (g_fd >= 0) {
    // shutdown makes the reader's blocked recv return, so the join cannot hang; close comes only
    // after the join, so the descriptor cannot be reused while the reader still holds it.
    shutdown(g_fd, SHUT_RDWR);
    if (g_reader.joinable()) g_reader.join();
    close(g_fd);
  }
  g_fd = -1;
}

bool connectLink(int waitMs) {
  // Any earlier link and its reader are ended first, so at most one reader thread runs at a time.
  endLink();
  auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    // With TCP_NODELAY each send goes out without being held back to merge with later ones, so
    // piece sizes and delays reach the server as written.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (!g_from.empty()) {
      sockaddr_in me = {};
      me.sin_family = AF_INET;
      inet_pton(AF_INET, g_from.c_str(), &me.sin_addr);
      if (bind(fd, (sockaddr*)&me, sizeof(me)) != 0) {
        fprintf(stderr, "bind to %s: %s\n", g_from.c_str(), strerror(errno));
        close(fd);
        return false;
      }
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)g_port);
    inet_pton(AF_INET, g_server.c_str(), &to.sin_addr);
    if (connect(fd, (sockaddr*)&to, sizeof(to)) == 0) {
      g_fd = fd;
      {
        std::lock_guard<std::mutex> g(g_m);
        g_closed = false;
        g_keys.clear();
      }
      g_reader = std::thread(reader, fd);
      return true;
    }
    close(fd);
    // Retries every 50 ms; the deadline is checked after each attempt, so a wait of 0 still makes
    // one attempt.
    if (Clock::now() > deadline) return false;
    sleepMs(50);
  }
}

// Loops because send may take fewer bytes than asked. MSG_NOSIGNAL makes a closed peer show up as
// an error return instead of SIGPIPE. EINTR is retried, and 0 or any other error fails.
bool sendAll(const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = send(g_fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= (size_t)w;
  }
  return true;
}

bool sendBytes(const Bytes& b) {
  if (g_fd < 0) return false;
  if (g_pieceSize == 0) return sendAll(b.data(), b.size());
  size_t at = 0;
  while (at < b.size()) {
    // For example, with pieces 3 10 a 7-byte message goes out as 3, 3 and 1 bytes, with a 10 ms
    // sleep between pieces but none after the last.
    size_t n = g_pieceSize > 0 ? (size_t)g_pieceSize : 1 + g_rng() % 64;
    if (n > b.size() - at) n = b.size() - at;
    if (!sendAll(b.data() + at, n)) return false;
    at += n;
    if (g_pieceDelayMs > 0 && at < b.size()) sleepMs(g_pieceDelayMs);
  }
  return true;
}

// Layout: start byte, type, PCID, g_id, a 16-bit big-endian payload length, then the payload; the
// id and the type are cut to their low byte.
Bytes frame(int type, const Bytes& payload) {
  Bytes m(6 + payload.size());
  m[0] = START_BYTE;
  m[1] = (unsigned char)type;
  m[2] = PCID;
  m[3] = (unsigned char)g_id;
  m[4] = (unsigned char)(payload.size() >> 8);
  m[5] = (unsigned char)payload.size();
  std::copy(payload.begin(), payload.end(), m.begin() + 6);
  return m;
}

// Reads hex tokens up to the end of the line, one byte each; a token with non-hex characters or a
// value above FF fails the command.
bool parseHex(std::istringstream& in, Bytes& out) {
  std::string tok;
  while (in >> tok) {
    char* end = nullptr;
    long v = strtol(tok.c_str(), &end, 16);
    if (*end || v < 0 || v > 255) return false;
    out.push_back((unsigned char)v);
  }
  return true;
}

// A picture whose every data byte is known from its index and the seed.
Bytes picture(int depth, int seed) {
  // Data byte k is (k*7 + seed*31) mod 256, so seed 1 gives 31, 38, 45 and so on; a depth outside
  // 0..3 gives only the two-byte head.
  static const int bytes[4] = {14400, 1800, 4800, 600};
  Bytes p = {CODEImage, (unsigned char)depth};
  int n = depth >= 0 && depth < 4 ? bytes[depth] : 0;
  for (int k = 0; k < n; k++) p.push_back((unsigned char)((k * 7 + seed * 31) & 0xFF));
  return p;
}

// The float's bit pattern goes out high byte first, whatever the host's byte order.
void putFloat(Bytes& p, float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  for (int s = 24; s >= 0; s -= 8) p.push_back((unsigned char)(bits >> s));
}

// Pictures on a fixed schedule; each carries its number in its first pixel so
// that a look at the panel tells which one it shows.
bool streamPictures(double secs, double rate, int tag) {
  // One depth-0 frame is built once and only its first pixel is rewritten for each picture; bytes
  // 8..10 follow the six-byte header, CODEImage and the depth byte.
  Bytes m = frame(OS, picture(0, 0));
  long long start = monotonicMicros();
  long long end = start + (long long)(secs * 1e6);
  printf("stream start %lld\n", start);
  fflush(stdout);
  long n = 0;
  // With a rate, the count secs*rate ends the loop; without one, the end time does. For example,
  // secs 2 and rate 5 send 10 pictures, due 0, 200, ... 1800 ms after the start.
  long total = rate > 0 ? (long)(secs * rate) : -1;
  for (long long now = start; total >= 0 ? n < total : now < end; now = monotonicMicros()) {
    if (rate > 0) {
      long long due = start + (long long)(n * 1e6 / rate);
      // When early it sleeps until the due time and reads the clock again; a late picture goes out
      // at once, so a backlog is sent back to back.
      if (due > now) {
        std::this_thread::sleep_for(std::chrono::microseconds(due - now));
        continue;
      }
    }
    // For example, tag 1 and n 3 give 0x100003: red 0x10, green 0x00, blue 0x03.
    long v = ((long)tag << 20) + n;
    m[8] = (unsigned char)(v >> 16);
    m[9] = (unsigned char)(v >> 8);
    m[10] = (unsigned char)v;
    if (!sendAll(m.data(), m.size())) return false;
    n++;
  }
  printf("streamed %ld pictures\n", n);
  fflush(stdout);
  return true;
}

// One's-complement sum of big-endian 16-bit words, with an odd last byte padded by a zero low
// byte; carries are folded back in and the result is inverted.
uint16_t icmpChecksum(const unsigned char* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += (uint32_t)(p[i] << 8 | p[i + 1]);
  if (n & 1) sum += (uint32_t)(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return (uint16_t)~sum;
}

// Answers every echo request that reaches this namespace, ms late.
void echoResponder(int fd, int ms) {
  unsigned char buf[1500];
  for (;;) {
    sockaddr_in from = {};
    socklen_t len = sizeof(from);
    ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, (sockaddr*)&from, &len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    // The low nibble counts 32-bit words, so 5 means a 20-byte IP header; a raw ICMP socket hands
    // over the IP header, so the ICMP message starts at ihl, and type 8 is an echo request.
    size_t ihl = (size_t)(buf[0] & 0x0F) * 4;
    if ((size_t)n < ihl + 8 || buf[ihl] != 8) continue;
    Bytes reply(buf + ihl, buf + n);
    reply[0] = 0;  // echo reply: identifier, sequence and data stay
    // The checksum field has to be zero while the checksum is computed over the whole ICMP
    // message.
    reply[2] = reply[3] = 0;
    uint16_t sum = icmpChecksum(reply.data(), reply.size());
    reply[2] = (unsigned char)(sum >> 8);
    reply[3] = (unsigned char)sum;
    // Each reply is sent from its own detached thread, so a delay of ms does not hold up reading
    // the next request; reply and from are captured by value.
    std::thread([fd, ms, reply, from] {
      sleepMs(ms);
      sendto(fd, reply.data(), reply.size(), 0, (const sockaddr*)&from, sizeof(from));
    }).detach();
  }
}

bool startEchoResponder(int ms) {
  // A raw ICMP socket needs privilege; if it cannot be opened, the command fails.
  int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    fprintf(stderr, "raw socket: %s\n", strerror(errno));
    return false;
  }
  std::thread(echoResponder, fd, ms).detach();
  return true;
}

// Keys other than the awaited one are dropped from the front of the queue as they are checked, so
// a matching key that arrived earlier still counts; after a true wait the comma expression removes
// only the matched key.
bool waitKey(int key, int ms) {
  std::unique_lock<std::mutex> g(g_m);
  return g_cv.wait_for(g, std::chrono::milliseconds(ms), [&] {
    while (!g_keys.empty() && g_keys.front() != key) g_keys.pop_front();
    return !g_keys.empty();
  }) && (g_keys.pop_front(), true);
}

bool run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  // Blank lines and lines whose first word starts with '#' succeed and do nothing.
  if (!(in >> cmd) || cmd[0] == '#') return true;
  if (cmd == "connect") {
    // If no number follows, ms keeps this default, because extraction at the end of the line
    // leaves it unchanged.
    int ms = 10000;
    in >> ms;
    return connectLink(ms);
  }
  if (cmd == "send") {
    Bytes b;
    return parseHex(in, b) && sendBytes(b);
  }
  if (cmd == "repeat") {
    int n = 0;
    in >> n;
    Bytes b, all;
    if (!parseHex(in, b)) return false;
    // For example, repeat 3 C6 01 sends C6 01 C6 01 C6 01 in one sendBytes call; N 0 sends nothing
    // and still succeeds while a link is up.
    for (int i = 0; i < n; i++) all.insert(all.end(), b.begin(), b.end());
    return sendBytes(all);
  }
  if (cmd == "pieces") {
    // The delay is reset first, so pieces N without MS clears an earlier delay; g_pieceSize keeps
    // its old value if N is missing.
    g_pieceDelayMs = 0;
    in >> g_pieceSize >> g_pieceDelayMs;
    return true;
  }
  if (cmd == "msg") {
    int type = 0;
    in >> type;
    Bytes b;
    return parseHex(in, b) && sendBytes(frame(type, b));
  }
  if (cmd == "text") {
    int row = 0, col = 0;
    in >> row >> col;
    std::string rest;
    // std::ws skips the blanks after COL, so the string keeps only its own inner spaces.
    std::getline(in >> std::ws, rest);
    Bytes p = {CODESetString, (unsigned char)row, (unsigned char)col};
    p.insert(p.end(), rest.begin(), rest.end());
    p.push_back(0);
    return sendBytes(frame(OS, p));
  }
  if (cmd == "picture") {
    int depth = 0, seed = 0;
    in >> depth >> seed;
    return sendBytes(frame(OS, picture(depth, seed)));
  }
  if (cmd == "pictures") {
    int n = 0, depth = 0;
    in >> n >> depth;
    // Picture i uses seed i, so the pictures of one run differ from each other.
    for (int i = 0; i < n; i++)
      if (!sendBytes(frame(OS, picture(depth, i)))) return false;
    return true;
  }
  if (cmd == "stream") {
    double secs = 0, rate = 0;
    int tag = 0;
    in >> secs >> rate >> tag;
    // stream checks for a live link up front and writes with sendAll, so piece settings do not
    // apply to it.
    return g_fd >= 0 && streamPictures(secs, rate, tag);
  }
  if (cmd == "stamp-keys") {
    g_stampKeys = true;
    return true;
  }
  if (cmd == "answer-echo") {
    int ms = 0;
    in >> ms;
    return startEchoResponder(ms);
  }
  if (cmd == "pose") {
    float x = 0, y = 0, phi = 0;
    in >> x >> y >> phi;
    // Four zero bytes follow CODEVWPosition, then x, y and phi, each four bytes, high byte first.
    Bytes p = {CODEVWPosition, 0, 0, 0, 0};
    putFloat(p, x);
    putFloat(p, y);
    putFloat(p, phi);
    return sendBytes(frame(OS, p));
  }
  if (cmd == "sleep") {
    int ms = 0;
    in >> ms;
    sleepMs(ms);
    return true;
  }
  if (cmd == "close") {
    endLink();
    return true;
  }
  if (cmd == "reset") {
    if (g_fd >= 0) {
      linger l = {1, 0};  // close with a reset
      setsockopt(g_fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
      shutdown(g_fd, SHUT_RD);  // wakes the reader; sends nothing
      if (g_reader.joinable()) g_reader.join();
      close(g_fd);
    }
    g_fd = -1;
    return true;
  }
  if (cmd == "expect-key") {
    std::string k;
    int ms = 5000;
    in >> k >> ms;
    // K is read as hex; a K that is not hex gives 0, so the command waits for key 00.
    return waitKey((int)strtol(k.c_str(), nullptr, 16), ms);
  }
  if (cmd == "expect-no-key") {
    int ms = 0;
    in >> ms;
    // Sleeps for the whole interval and only then looks, so any key still queued, even one from
    // before this command, fails it.
    sleepMs(ms);
    std::lock_guard<std::mutex> g(g_m);
    return g_keys.empty();
  }
  if (cmd == "expect-closed") {
    int ms = 5000;
    in >> ms;
    std::unique_lock<std::mutex> g(g_m);
    // Succeeds at once if the reader has already ended.
    return g_cv.wait_for(g, std::chrono::milliseconds(ms), [] { return g_closed; });
  }
  if (cmd == "print") {
    std::string rest;
    std::getline(in >> std::ws, rest);
    printf("%s\n", rest.c_str());
    fflush(stdout);
    return true;
  }
  fprintf(stderr, "unknown command: %s\n", cmd.c_str());
  return false;
}

const char kUsage[] =
    "usage: vigilon-robot --server ADDR[:PORT] [--from ADDR] [--id N] SCRIPT-FILE|-\n"
    "A stand-in for one robot on Vigilon's TCP link: it connects to Vigilon (port\n"
    "10001 unless given) and plays a script, from a file or (-) standard input.\n"
    "  --server ADDR[:PORT]  Vigilon's address on the robot network\n"
    "  --from ADDR           connect from this local address (the robot's own)\n"
    "  --id N                the robot's number in its messages' from field\n"
    "                        (default: the last byte of --from, else 0)\n"
    "  -h, --help            this text\n"
    "Script: one command a line; '#' starts a comment.\n"
    "  connect [MS]          connect, retrying until MS (10000) pass\n"
    "  send HEX...           send the bytes (in pieces when `pieces` is set)\n"
    "  repeat N HEX...       send the bytes N times in one go\n"
    "  pieces N [MS]         later sends go out N bytes at a time, MS apart\n"
    "                        (N 0: whole; N -1: random sizes 1..64)\n"
    "  msg TYPE HEX...       a framed message: C6 TYPE 0 ID LEN16 payload\n"
    "  text ROW COL STRING   an OS message CODESetString with a NUL\n"
    "  picture DEPTH [SEED]  an OS message CODEImage of the depth's whole picture\n"
    "  pose X Y PHI          an OS message CODEVWPosition\n"
    "  pictures N DEPTH      N pictures back to back (a load for benchmarks)\n"
    "  stream SECS RATE [TAG] 24-bit pictures: back to back for SECS seconds\n"
    "                        (RATE 0), or SECS * RATE of them on a schedule of\n"
    "                        RATE a second (those held back by the link go as\n"
    "                        soon as it takes them); picture n carries\n"
    "                        TAG * 2^20 + n in its first pixel (red, green,\n"
    "                        blue: high to low byte). Prints \"stream start T\"\n"
    "                        and \"streamed N pictures\"\n"
    "  stamp-keys            later \"key XX\" lines end with \" at T\"\n"
    "  answer-echo MS        from now on answer echo requests (also broadcast\n"
    "                        ones) MS late, as a robot in power save does; the\n"
    "                        kernel's own answers should be switched off\n"
    "  sleep MS\n"
    "  close | reset         end the link orderly | with a reset\n"
    "  expect-key K [MS]     wait for the key message C6 01 07 00 00 02 0A K\n"
    "  expect-no-key MS      no key message arrives within MS\n"
    "  expect-closed [MS]    Vigilon closes the link within MS\n"
    "  print TEXT            print TEXT on standard output\n"
    "T is the monotonic clock in microseconds. Every key message received is\n"
    "printed as \"key XX\". Exit code 0 when every\n"
    "expectation held, 1 otherwise (the failed line is printed), 2 bad usage.\n"
    "Example: printf 'connect\\ntext 0 0 hello\\nexpect-key 01 60000\\n' |\n"
    "         vigilon-robot --server 10.213.0.1 -\n";

// Usage errors exit with 2, apart from 1 for a script line that failed.
int usage() {
  fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      fputs(kUsage, stdout);
      return 0;
    }
    // --server with no value after it falls through to the usage error; a colon splits off the
    // port, so HOST:10002 sets port 10002 and keeps HOST.
    if (a == "--server" && i + 1 < argc) {
      g_server = argv[++i];
      size_t colon = g_server.find(':');
      if (colon != std::string::npos) {
        g_port = atoi(g_server.c_str() + colon + 1);
        g_server.resize(colon);
      }
    } else if (a == "--from" && i + 1 < argc) {
      g_from = argv[++i];
    } else if (a == "--id" && i + 1 < argc) {
      g_id = atoi(argv[++i]);
    } else if (script.empty() && (a == "-" || a[0] != '-')) {
      script = a;
    } else {
      return usage();
    }
  }
  if (script.empty()) return usage();
  // The default id is the number after the last dot of --from; with no dot, atoi reads the whole
  // string.
  if (g_id == 0 && !g_from.empty()) g_id = atoi(g_from.substr(g_from.rfind('.') + 1).c_str());

  std::ifstream file;
  std::istream* in = &std::cin;
  if (script != "-") {
    file.open(script);
    if (!file) {
      fprintf(stderr, "cannot open script %s\n", script.c_str());
      return 2;
    }
    in = &file;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(*in, line)) {
    lineNo++;
    // The first failing line ends the run: it is printed, the link is closed and the exit code is
    // 1, and later lines do not run.
    if (!run(line)) {
      printf("FAILED line %d: %s\n", lineNo, line.c_str());
      fflush(stdout);
      endLink();
      return 1;
    }
  }
  // endLink joins the reader thread before the final line is printed.
  endLink();
  printf("script done\n");
  return 0;
}
