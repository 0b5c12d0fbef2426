// Headless tests of ferrix's command line, progress and transfer loops; the
// port is a pipe here, the real pseudo-terminal runs are in test_ferrix_tool.py.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "interrupt.h"
#include "options.h"
#include "serial.h"
#include "transfer.h"

namespace {

// One row of MessagesAndResults: the arguments, the expected return code, and a prefix the error
// text must start with; an empty prefix matches any text.
struct ParseCase {
  std::vector<const char *> args;  // without the program name
  int result;
  const char *message;  // start of what goes to the error stream
};

// Puts "ferrix" in front of the given arguments as argv[0], sends the parser's error stream into
// memory, stores the return code in *result and returns everything written to that stream.
std::string parse(const std::vector<const char *> &args, RunSettings *s, int *result) {
  std::vector<char *> argv{const_cast<char *>("ferrix")};
  for (const char *a : args) argv.push_back(const_cast<char *>(a));
  char *buf = nullptr;
  size_t len = 0;
  FILE *err = open_memstream(&buf, &len);
  *result = parse_command_line((int)argv.size(), argv.data(), s, err);
  // The memory stream sets buf and len only on flush or close, so it must be closed before they
  // are read; the buffer then belongs to the caller and is freed.
  fclose(err);
  std::string text(buf, len);
  free(buf);
  return text;
}

TEST(FerrixOptions, MessagesAndResults) {
  const ParseCase cases[] = {
      {{}, PARSE_USAGE, "Ferrix 1.3 for Windows\nUsage: ferrix [OPTIONS] <FILE>\n\n"},
      {{"-c"}, PARSE_DEVICE_MISSING, "Device name missing\n"},
      {{"f", "-c"}, PARSE_DEVICE_MISSING, "Device name missing\n"},
      {{"-b"}, PARSE_BAUD_MISSING, "Baud rate missing\n"},
      {{"-x", "f"}, PARSE_UNKNOWN_OPTION, "Unknown option: -x\n"},
      // An unknown option ends the run at once, even before a missing file.
      {{"-", "-c"}, PARSE_UNKNOWN_OPTION, "Unknown option: -\n"},
      {{"-r"}, PARSE_USAGE, "Ferrix 1.3"},
      {{"-r", "NULL"}, PARSE_USAGE, "Ferrix 1.3"},
      {{"-irmate", "-nohandshake"}, PARSE_USAGE, "Ferrix 1.3"},
      {{"f"}, PARSE_OK, ""},
  };
  for (const ParseCase &c : cases) {
    RunSettings s;
    int result;
    std::string err = parse(c.args, &s, &result);
    // The first argument labels a failing row, and "(none)" labels the empty argument list.
    EXPECT_EQ(c.result, result) << (c.args.empty() ? "(none)" : c.args[0]);
    // rfind with position 0 only matches at the start, so 0 means the output begins with the
    // expected message.
    EXPECT_EQ(0u, err.rfind(c.message, 0)) << err;
  }
}

// Compares the whole usage text byte for byte, so any change in wording, spacing or line breaks
// fails here.
TEST(FerrixOptions, UsageTextWhole) {
  RunSettings s;
  int result;
  std::string err = parse({}, &s, &result);
  EXPECT_EQ(
      "Ferrix 1.3 for Windows\n"
      "Usage: ferrix [OPTIONS] <FILE>\n\n"
      "Available OPTIONS:\n"
      "-c <DEVICE>    Serial device to use\n"
      "-b <BAUD>      Transmission speed. Must be one of the following values:\n"
      "               2400, 9600, 19200, 38400, 57600, 115200\n"
      "-r [MODE]      Receive file. The reception will allways stop upon key press\n"
      "               MODE='NULL' stops receiving upon reception of an 0x0-character\n"
      "-nohandshake   Don't use RTS/CTS handshaking\n"
      "-irmate        Enable transmission via IRmate (includes -nohandshake)\n"
      "\n"
      "Default values: -c COM1 -b 115200\n",
      err);
}

// An option takes the next argument whatever it is: "-c -b" makes "-b" the device, and "-b -c"
// reads "-c" as baud 0. "NULL" counts as a mode only right after -r and only in upper case. The
// last plain argument becomes the file, and -irmate also sets no_handshake.
TEST(FerrixOptions, Settings) {
  struct {
    std::vector<const char *> args;
    const char *device;
    long baud;
    FerrixMode mode;
    bool no_handshake, irmate;
    const char *file;
  } cases[] = {
      {{"f"}, "COM1", 115200, MODE_SEND, false, false, "f"},
      {{"-c", "-b", "f"}, "-b", 115200, MODE_SEND, false, false, "f"},
      {{"-b", "-c", "f"}, "COM1", 0, MODE_SEND, false, false, "f"},
      {{"-r", "NULL", "f"}, "COM1", 115200, MODE_RECEIVE_NULL, false, false, "f"},
      {{"-r", "f", "NULL"}, "COM1", 115200, MODE_RECEIVE, false, false, "NULL"},
      {{"-r", "null", "f"}, "COM1", 115200, MODE_RECEIVE, false, false, "f"},
      {{"a", "-b", "9600", "b"}, "COM1", 9600, MODE_SEND, false, false, "b"},
      {{"-nohandshake", "f"}, "COM1", 115200, MODE_SEND, true, false, "f"},
      {{"-irmate", "-b", "57600", "f"}, "COM1", 57600, MODE_SEND, true, true, "f"},
      {{"-c", "/dev/pts/7", "f"}, "/dev/pts/7", 115200, MODE_SEND, false, false, "f"},
  };
  for (const auto &c : cases) {
    RunSettings s;
    int result;
    parse(c.args, &s, &result);
    ASSERT_EQ(PARSE_OK, result);
    EXPECT_EQ(c.device, s.device);
    EXPECT_EQ(c.baud, s.baud);
    EXPECT_EQ(c.mode, s.mode);
    EXPECT_EQ(c.no_handshake, s.no_handshake);
    EXPECT_EQ(c.irmate, s.irmate);
    EXPECT_EQ(c.file, s.file);
  }
}

// The rows follow base-10 strtol: leading spaces and a sign are allowed, trailing text is ignored,
// no digits gives 0, and overflow clamps to LONG_MAX or LONG_MIN. The last two rows expect a
// 64-bit long.
TEST(FerrixOptions, BaudParsing) {
  struct {
    const char *text;
    long value;
  } cases[] = {
      {"115200", 115200},
      {"  9600", 9600},
      {"+2400", 2400},
      {"-300", -300},
      {"57600baud", 57600},
      {"fast", 0},
      {"", 0},
      {"- 5", 0},
      {"12 34", 12},
      {"99999999999999999999", LONG_MAX},
      {"-99999999999999999999", LONG_MIN},
      {"9223372036854775807", LONG_MAX},
      {"9223372036854775808", LONG_MAX},
  };
  for (const auto &c : cases) EXPECT_EQ(c.value, parse_baud(c.text)) << c.text;
}

TEST(FerrixOptions, IrmateSpeedCodes) {
  const long rates[] = {2400, 9600, 19200, 38400, 57600, 115200, 0, 300, 4800, 230400, -9600};
  // Matched to rates by index: each of the six listed rates has its own code, and 0, negative or
  // unlisted rates give -1.
  const int codes[] = {8, 4, 3, 2, 1, 0, -1, -1, -1, -1, -1};
  for (size_t i = 0; i < sizeof rates / sizeof rates[0]; ++i)
    EXPECT_EQ(codes[i], irmate_speed_code(rates[i]));
}

// Only "COM" followed by a positive decimal number maps, to ttyS with the number less one (COM24
// gives /dev/ttyS23). Zero, no digits, trailing letters, lower case, an overflowing number and
// plain paths all come back unchanged.
TEST(FerrixOptions, DevicePaths) {
  const char *cases[][2] = {
      {"COM1", "/dev/ttyS0"},
      {"COM24", "/dev/ttyS23"},
      {"COM0", "COM0"},
      {"COM", "COM"},
      {"COMx", "COMx"},
      {"COM1a", "COM1a"},
      {"com1", "com1"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"COM99999999999999999999", "COM99999999999999999999"},
  };
  for (auto &c : cases) EXPECT_EQ(c[1], device_path(c[0])) << c[0];
}

// progress_percent(done, total) rounds down: 2 of 3 gives 66, not 67. Any done at or above total,
// or a total of 0, gives 100.
TEST(FerrixProgress, Percentages) {
  EXPECT_EQ(100, progress_percent(0, 0));  // an empty file never divides by zero
  EXPECT_EQ(100, progress_percent(5, 0));
  EXPECT_EQ(33, progress_percent(1, 3));
  EXPECT_EQ(66, progress_percent(2, 3));
  EXPECT_EQ(100, progress_percent(3, 3));
  EXPECT_EQ(100, progress_percent(4, 3));  // a file that grew while sent
  EXPECT_EQ(0, progress_percent(1, 1000));
  // Beyond the 32-bit sum of 100 x bytes: still exact.
  EXPECT_EQ(50, progress_percent(int64_t(3) << 32, int64_t(6) << 32));
  EXPECT_EQ(99, progress_percent(99999999999LL, 100000000000LL));
}

// A pipe stands in for the port: both ends are plain descriptors.
struct PipePort {
  // fds[0] is the read end and fds[1] the write end; an end closed early is set to -1 so the
  // destructor skips it.
  int fds[2];
  SerialPort port;
  PipePort() { EXPECT_EQ(0, pipe(fds)); }
  ~PipePort() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
};

// Nothing reads the pipe during send_stream, so the whole file must fit in the pipe buffer.
// Closing the write end afterwards lets the read loop stop at end-of-file instead of blocking.
std::string run_send(FILE *in, int64_t size, int *result, std::string *sent) {
  PipePort p;
  p.port.fd = p.fds[1];
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  int64_t count = 0;
  *result = send_stream(in, "data.bin", size, &p.port, out, &count);
  fclose(out);
  close(p.fds[1]);
  p.fds[1] = -1;
  char chunk[4096];
  ssize_t n;
  while ((n = read(p.fds[0], chunk, sizeof chunk)) > 0) sent->append(chunk, (size_t)n);
  std::string text(buf, len);
  free(buf);
  return text;
}

TEST(FerrixDownload, ProgressLinesAndBytes) {
  std::string data;
  // Because 7 is odd, i*7 covers all 256 byte values, zero included, in each run of 256 bytes.
  for (int i = 0; i < 1000; ++i) data.push_back((char)(i * 7));
  FILE *in = fmemopen(&data[0], data.size(), "rb");
  int result;
  std::string sent;
  std::string out = run_send(in, (int64_t)data.size(), &result, &sent);
  fclose(in);
  EXPECT_EQ(0, result);
  EXPECT_EQ(data, sent);
  std::string expected;
  // Each percentage from 0 to 100 appears exactly once, not once per byte, followed by one final
  // newline.
  for (int p = 0; p <= 100; ++p) expected += "Starting download: " + std::to_string(p) + "%\r";
  EXPECT_EQ(expected + "\n", out);
}

// A stream whose reads fail after a few bytes, as a disk error would.
ssize_t failing_read(void *cookie, char *buf, size_t size) {
  // The cookie counts the bytes still to be delivered. At zero the read fails with EIO, so the
  // stream reports an error rather than end-of-file.
  int *left = static_cast<int *>(cookie);
  if (*left == 0) {
    errno = EIO;
    return -1;
  }
  size_t n = size < (size_t)*left ? size : (size_t)*left;
  memset(buf, 'x', n);
  *left -= (int)n;
  return (ssize_t)n;
}

TEST(FerrixDownload, ReadErrorIsAFailure) {
  int left = 10;
  cookie_io_functions_t io = {failing_read, nullptr, nullptr, nullptr};
  FILE *in = fopencookie(&left, "r", io);
  int result;
  std::string sent;
  testing::internal::CaptureStderr();
  // The declared size of 100 is larger than the 10 bytes that can be read, so the failure comes in
  // the middle of the file. The bytes read before the failure must still reach the port.
  run_send(in, 100, &result, &sent);
  std::string err = testing::internal::GetCapturedStderr();
  fclose(in);
  EXPECT_EQ(1, result);
  EXPECT_EQ("Could not read file data.bin\n", err);
  EXPECT_EQ(std::string(10, 'x'), sent);
}

// Counts down polls that report no key. With 8, calls one to eight return 0, and the ninth and all
// later calls return 1.
int g_keys_after = 0;
int key_after_polls() { return --g_keys_after < 0; }
int no_key() { return 0; }

// The return code, the byte count from the last argument, the stored bytes, the progress output
// and the captured error stream.
struct ReceiveRun {
  int result;
  long count;
  std::string stored, out, err;
};

// All incoming bytes are in the pipe before the receive starts. With close_writer, reads hit
// end-of-file like a hung-up port; otherwise idle reads just time out after 50 ms. A file passed
// in is left for the caller to close, and stored stays empty.
ReceiveRun run_receive(const std::string &incoming, bool null_mode, int (*key)(), bool close_writer,
                       FILE *file = nullptr) {
  PipePort p;
  p.port.fd = p.fds[0];
  p.port.read_timeout_ms = 50;
  // The inputs are small, so one write fills the pipe completely.
  EXPECT_EQ((ssize_t)incoming.size(), write(p.fds[1], incoming.data(), incoming.size()));
  if (close_writer) {
    close(p.fds[1]);
    p.fds[1] = -1;
  }
  char *sbuf = nullptr, *obuf = nullptr;
  size_t slen = 0, olen = 0;
  FILE *store = file ? file : open_memstream(&sbuf, &slen);
  FILE *out = open_memstream(&obuf, &olen);
  ReceiveRun r;
  testing::internal::CaptureStderr();
  r.result = receive_stream(&p.port, store, "up.bin", null_mode, key, out, &r.count);
  r.err = testing::internal::GetCapturedStderr();
  fclose(out);
  r.out.assign(obuf, olen);
  free(obuf);
  if (!file) {
    fclose(store);
    r.stored.assign(sbuf, slen);
    free(sbuf);
  }
  return r;
}

TEST(FerrixUpload, NullModeStopsAtFirstZero) {
  ReceiveRun r = run_receive(std::string("ab\0cd", 5), true, no_key, false);
  EXPECT_EQ(0, r.result);
  // The zero byte and everything after it are not stored. The progress output shows one byte count
  // per stored byte.
  EXPECT_EQ("ab", r.stored);
  EXPECT_EQ(
      "Starting upload: 1 Bytes\rStarting upload: 2 Bytes\r\nEOF detected, closing file...\n\n",
      r.out);
}

TEST(FerrixUpload, KeyEndsPlainModeWithZerosStored) {
  g_keys_after = 8;  // polls: five bytes, three time-outs, then the key
  ReceiveRun r = run_receive(std::string("ab\0cd", 5), false, key_after_polls, false);
  EXPECT_EQ(0, r.result);
  EXPECT_EQ(std::string("ab\0cd", 5), r.stored);
  EXPECT_EQ(5, r.count);
}

TEST(FerrixUpload, HungUpPortFailsInsteadOfSpinning) {
  // Three bytes arrive, then end-of-file. The receive keeps what it read and returns 1 instead of
  // polling for ever.
  ReceiveRun r = run_receive("xyz", false, no_key, true);
  EXPECT_EQ(1, r.result);
  EXPECT_EQ("xyz", r.stored);
  EXPECT_EQ("Serial read failed\n", r.err);
}

TEST(FerrixUpload, FileWriteErrorIsAFailure) {
  // Every write to /dev/full fails with ENOSPC.
  FILE *full = fopen("/dev/full", "wb");
  ASSERT_NE(nullptr, full);
  setvbuf(full, nullptr, _IONBF, 0);  // the error shows at the first byte
  ReceiveRun r = run_receive("abc", false, no_key, false, full);
  fclose(full);
  EXPECT_EQ(1, r.result);
  EXPECT_EQ("Could not write file up.bin\n", r.err);
}

}  // namespace

// An interrupt signal ends a transfer through its waits, never by killing
// the process.
int g_signal_after = 0;
// Raises SIGINT on the call that brings the counter to zero, the fourth call for 4. It always
// returns 0, so only the signal can end the run.
int signal_after_polls() {
  if (--g_signal_after == 0) raise(SIGINT);
  return 0;
}

TEST(FerrixInterrupt, ReceiveKeepsEveryByteRead) {
  interrupt_begin();
  g_signal_after = 4;  // after three bytes were taken
  ReceiveRun r = run_receive("abcdef", false, signal_after_polls, false);
  interrupt_end();
  // The interrupt gives TRANSFER_INTERRUPTED, not a failure: the bytes taken are kept, and nothing
  // is printed as an error.
  EXPECT_EQ(TRANSFER_INTERRUPTED, r.result);
  EXPECT_EQ("abc", r.stored);
  EXPECT_EQ(3, r.count);
  EXPECT_EQ("", r.err);
}

TEST(FerrixInterrupt, SendIntoFullPortDoesNotHang) {
  PipePort p;
  p.port.fd = p.fds[1];
  // Fill the pipe: a plain write of the next byte would block for ever.
  int flags = fcntl(p.fds[1], F_GETFL);
  fcntl(p.fds[1], F_SETFL, flags | O_NONBLOCK);
  char fill[4096] = {};
  while (write(p.fds[1], fill, sizeof fill) > 0) {
  }
  fcntl(p.fds[1], F_SETFL, flags);
  std::string data = "xyz";
  FILE *in = fmemopen(&data[0], data.size(), "rb");
  FILE *out = fopen("/dev/null", "w");
  interrupt_begin();
  // Sent to the process while send_stream waits; either thread may take it.
  std::thread signaller([] {
    // 100000 microseconds is 100 ms, long enough for send_stream to be blocked on the full pipe.
    usleep(100000);
    kill(getpid(), SIGINT);
  });
  int64_t sent = -1;
  int result = send_stream(in, "data.bin", 3, &p.port, out, &sent);
  signaller.join();
  interrupt_end();
  fclose(in);
  fclose(out);
  EXPECT_EQ(TRANSFER_INTERRUPTED, result);
  // Not even the first byte fit into the full pipe.
  EXPECT_EQ(0, sent);
  // Once interrupt_end has run, interrupt_fd reports -1.
  EXPECT_EQ(-1, interrupt_fd());
}
