// Serial layer over pseudo-terminal pairs: result codes, the line settings as
// the other side sees them, data both ways, and a hang-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "rs232.h"
#include "wl_control.h"

namespace {

using Clock = std::chrono::steady_clock;

// A pty pair whose slave stands in for COMn through PCRADIO_COMn.
struct PtyPort {
  // -1 until opened; the destructor closes it only when it is valid.
  int master = -1;
  std::string slave;
  int com;

  explicit PtyPort(int com_number) : com(com_number) {
    // Blocking, so read_all polls before each read.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    slave = ptsname(master);
    // Points the library's COMn at the slave end.
    setenv(("PCRADIO_COM" + std::to_string(com)).c_str(), slave.c_str(), 1);
  }
  ~PtyPort() {
    if (master >= 0) close(master);
  }
  // The interface number the serial layer expects for this COM number.
  int interface() const { return SERIAL_FIRST_INTERFACE + com - 1; }

  // Collects up to want bytes within ms milliseconds, in 50 ms poll slices; it may return fewer.
  std::string read_all(int want, int ms = 2000) {
    std::string out;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while ((int)out.size() < want && Clock::now() < end) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[256];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) out.append(buf, n);
      }
    }
    return out;
  }
};

TEST(Serial, OpenResultCodes) {
  // 29 and 54 lie outside the interface range (4); speed indexes 8 and -1 are refused (3).
  EXPECT_EQ(OS_InitRS232(4, 0, 29), 4);
  EXPECT_EQ(OS_InitRS232(4, 0, 54), 4);
  EXPECT_EQ(OS_InitRS232(8, 0, 30), 3);
  EXPECT_EQ(OS_InitRS232(-1, 0, 30), 3);
  setenv("PCRADIO_COM24", "/nonexistent/tty", 1);
  // 53 is paired here with COM24; its path does not exist, so the open fails with 2.
  EXPECT_EQ(OS_InitRS232(4, 0, 53), 2);
  EXPECT_EQ(serial_fd(53), -1) << "a failed open leaves the port closed";
  // Every data call on a closed or invalid interface gives 10.
  EXPECT_EQ(OS_SendCharRS232('x', 53), 10);
  char c;
  EXPECT_EQ(OS_RecvRS232(&c, 53), 10);
  EXPECT_EQ(OS_FlushInRS232(53), 10);
  EXPECT_EQ(OS_FlushOutRS232(53), 10);
  EXPECT_EQ(OS_SendCharRS232('x', 29), 10);
  EXPECT_EQ(OS_RecvRS232(&c, 54), 10);
}

TEST(Serial, CountCallsOnBadPorts) {
  testing::internal::CaptureStdout();
  // Invalid interfaces give -246 and a port never opened gives -254. Each message is printed once
  // per function, so the second input check on 52 adds no line.
  EXPECT_EQ(OS_CheckInRS232(29), -246);
  EXPECT_EQ(OS_CheckOutRS232(54), -246);
  EXPECT_EQ(OS_CheckInRS232(52), -254);  // never opened
  EXPECT_EQ(OS_CheckInRS232(52), -254);
  EXPECT_EQ(OS_CheckOutRS232(52), -254);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Error: OS_CheckInRS232: Invalid interface. serNum=-1\n"
            "Error: OS_CheckOutRS232: Invalid interface.\n"
            "Error: OS_CheckInRS232: Call to ClearCommError failed.\n"
            "Error: OS_CheckOutRS232: Call to ClearCommError failed.\n")
      << "a failing port is reported once, not on every call";
}

TEST(Serial, LineSettingsSeenFromTheOtherSide) {
  PtyPort pty(3);
  // Speed index 4 with handshake 0 gives 115200 baud, 8 data bits, no parity, one stop bit, no
  // flow control, and raw input and output.
  ASSERT_EQ(OS_InitRS232(4, 0, pty.interface()), 0);
  int other = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  struct termios t;
  ASSERT_EQ(tcgetattr(other, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), (speed_t)B115200);
  EXPECT_EQ(cfgetispeed(&t), (speed_t)B115200);
  EXPECT_EQ(t.c_cflag & CSIZE, (tcflag_t)CS8);
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | PARMRK | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);

  // Reopening keeps working; other steps change what the other side sees.
  ASSERT_EQ(OS_InitRS232(2, 0, pty.interface()), 0);
  ASSERT_EQ(tcgetattr(other, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), (speed_t)B38400);
  // These calls take the zero-based port number, not the interface.
  int num = pty.interface() - SERIAL_FIRST_INTERFACE;
  EXPECT_EQ(SetSerialTransmissionParameter(num, 9, 3, 2, 7), 1);
  ASSERT_EQ(tcgetattr(other, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), (speed_t)B9600) << "unknown index gives 9600";
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u) << "stop bits 3 give one";
  // (The pty driver forces 8 data bits without parity, so byte size and
  // parity cannot be seen from the other side here.)
  EXPECT_EQ(SetSerialTransmissionParameter(num, 4, 2, 1, 8), 1);
  ASSERT_EQ(tcgetattr(other, &t), 0);
  EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB), (tcflag_t)(PARODD | CSTOPB));
  EXPECT_EQ(SetSerialTransmissionParameter(num, 4, 1, 0, 9), 0) << "no such byte size";
  // Protocol 1 turns on RTS/CTS flow control; 2 is refused.
  EXPECT_EQ(SetSerialProtocol(num, 1), 1);
  ASSERT_EQ(tcgetattr(other, &t), 0);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(SetSerialProtocol(num, 2), 0);
  EXPECT_EQ(SetTimeOut(num, 10), 1);
  // Port number 20 is not open, so every setter gives 0.
  EXPECT_EQ(SetTimeOut(20, 10), 0) << "port not open";
  EXPECT_EQ(SetSerialProtocol(20, 0), 0);
  EXPECT_EQ(SetSerialTransmissionParameter(20, 4, 1, 0, 8), 0);
  close(other);

  // Handshake 2 fails a step: result 1, port left open.
  EXPECT_EQ(OS_InitRS232(4, 2, pty.interface()), 1);
  EXPECT_GE(serial_fd(pty.interface()), 0);
}

TEST(Serial, BytesBothWaysAndCounts) {
  PtyPort pty(4);
  ASSERT_EQ(OS_InitRS232(4, 0, pty.interface()), 0);
  int itf = pty.interface();
  EXPECT_EQ(OS_CheckInRS232(itf), 0);
  // Includes preamble, line end and flow control bytes; none may be altered on the way out.
  for (int c : {0x55, 0xC6, 0x00, 0xFF, 0x0A, 0x0D, 0x11, 0x13})
    EXPECT_EQ(OS_SendCharRS232(c, itf), 0);
  EXPECT_EQ(pty.read_all(8), std::string("\x55\xC6\x00\xFF\x0A\x0D\x11\x13", 8))
      << "raw bytes, no translation";

  // Line ends, flow control bytes, DEL and Ctrl-C must arrive unchanged in raw mode.
  const char in[] = "\xC6\x0A\x0D\x11\x13\x7F\x03";
  ASSERT_EQ(write(pty.master, in, 7), 7);
  auto end = Clock::now() + std::chrono::seconds(2);
  while (OS_CheckInRS232(itf) < 7 && Clock::now() < end) usleep(1000);
  EXPECT_EQ(OS_CheckInRS232(itf), 7);
  for (int i = 0; i < 7; i++) {
    char c = 0;
    EXPECT_EQ(OS_RecvRS232(&c, itf), 0);
    EXPECT_EQ((unsigned char)c, (unsigned char)in[i]);
  }
  // Nothing waits: the read gives up after its bounded wait.
  char c;
  auto s = Clock::now();
  EXPECT_EQ(OS_RecvRS232(&c, itf), 1);
  EXPECT_LT(Clock::now() - s, std::chrono::seconds(3));

  ASSERT_EQ(write(pty.master, "abc", 3), 3);
  // Gives the bytes time to arrive, so the flush has something to discard.
  usleep(20000);
  EXPECT_EQ(OS_FlushInRS232(itf), 0);
  EXPECT_EQ(OS_CheckInRS232(itf), 0);
  EXPECT_EQ(OS_FlushOutRS232(itf), 0);
}

// A pseudo-terminal passes bytes on at once; the output count still shows
// them until they would have left the line at its baud rate.
TEST(Serial, OutputCountCoversBytesInFlight) {
  PtyPort pty(5);
  // At 9600 baud a byte takes about 1.04 ms with start and stop bits, so 57 bytes take about 59
  // ms.
  ASSERT_EQ(OS_InitRS232(0, 0, pty.interface()), 0);  // 9600 baud: ~1 ms a byte
  int itf = pty.interface();
  EXPECT_EQ(OS_CheckOutRS232(itf), 0);
  for (int i = 0; i < 57; i++) ASSERT_EQ(OS_SendCharRS232(0x55, itf), 0);
  int pending = OS_CheckOutRS232(itf);
  // Read right after writing, most of the 57 bytes are still counted as in flight.
  EXPECT_GT(pending, 30);
  EXPECT_LE(pending, 57);
  auto s = Clock::now();
  while (OS_CheckOutRS232(itf) > 0 && Clock::now() - s < std::chrono::seconds(2)) usleep(500);
  auto took = Clock::now() - s;
  EXPECT_EQ(OS_CheckOutRS232(itf), 0);
  EXPECT_GE(took, std::chrono::milliseconds(30)) << "57 bytes at 9600 baud take ~59 ms";
  // Drains the master so the written bytes do not linger.
  pty.read_all(57, 500);
}

TEST(Serial, HangUpMakesTheStatusUnreadable) {
  PtyPort pty(6);
  int itf = pty.interface();
  ASSERT_EQ(OS_InitRS232(4, 0, itf), 0);
  EXPECT_EQ(OS_CheckInRS232(itf), 0);
  // Closing the master hangs up the slave side, after which its status can no longer be read.
  close(pty.master);
  pty.master = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(OS_CheckInRS232(itf), -254);
  EXPECT_EQ(OS_CheckOutRS232(itf), -254);
  EXPECT_EQ(OS_CheckInRS232(itf), -254);
  std::string out = testing::internal::GetCapturedStdout();
  // Each function reports the failure once; the repeated input check adds no line.
  EXPECT_EQ(out,
            "Error: OS_CheckInRS232: Call to ClearCommError failed.\n"
            "Error: OS_CheckOutRS232: Call to ClearCommError failed.\n");
  char c;
  EXPECT_NE(OS_RecvRS232(&c, itf), 0);
  EXPECT_NE(OS_SendCharRS232('x', itf), 0);
}

TEST(Serial, TransmitSwitchTakesTwoMillisecondsEach) {
  PtyPort pty(7);
  ASSERT_EQ(OS_InitRS232(4, 0, pty.interface()), 0);
  auto s = Clock::now();
  WL_SEND(pty.interface());
  auto mid = Clock::now();
  WL_RECV(pty.interface());
  auto e = Clock::now();
  // Switching to send and back each take at least 2 ms.
  EXPECT_GE(mid - s, std::chrono::milliseconds(2));
  EXPECT_GE(e - mid, std::chrono::milliseconds(2));
  // The pty shows no carrier detect.
  EXPECT_EQ(WL_CD(pty.interface()), 0);
  WL_SEND(29);  // an interface that was never opened changes nothing
}

}  // namespace
