// Socket error texts: the table, the errno mapping of the socket layer, and
// real failures reported with the right text.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <thread>

#include <FL/Fl_Browser.H>

#include "Log.h"
#include "RobotListener.h"
#include "WindowHooks.h"
#include "capture.h"
#include "font_leaks.h"
#include "own_listener.h"
#include "private_net.h"
#include "sock_error.h"
#include "winsock.h"

namespace {

std::string textOf(int code) {
  WSASetLastError(code);
  return captureStdout([] { SocketError(); });
}

TEST(SocketError, TextsOfTheTable) {
  struct Row {
    int code;
    const char* text;
  } rows[] = {
      {10004, "The (blocking) call was canceled using WSACancelBlockingCall."},
      {10013,
       "The requested address is a broadcast address, but the appropriate flag was not set."},
      {10048,
       "The specified address is already in use. (See the SO_REUSEADDR socket option under "
       "setsockopt.)"},
      {10054, "The virtual circuit was reset by the remote side."},
      {10093, "A successful WSAStartup must occur before using this function."},
      {11004, "Valid name, no data record of requested type."},
      // codes the table skips, and codes beyond it
      {10037, "Unknown Error"},
      {10042, "Unknown Error"},
      {10046, "Unknown Error"},
      {10059, "Unknown Error"},
      {12000, "Unknown Error"},
      {-5, "Unknown Error"},
  };
  for (const Row& r : rows) EXPECT_EQ(textOf(r.code), std::string(r.text) + "\n") << r.code;
}

TEST(SocketError, ThirtyThreeCodesHaveTextsOfTheirOwn) {
  int own = 0;
  for (int code = 10000; code < 11100; code++)
    if (strcmp(socketErrorText(code), "Unknown Error") != 0) own++;
  EXPECT_EQ(own, 33);
}

TEST(SocketError, NoErrorWritesNothingAndReturnsOne) {
  WSASetLastError(0);
  int r = -1;
  EXPECT_EQ(captureStdout([&] { r = SocketError(); }), "");
  EXPECT_EQ(r, 1);
  WSASetLastError(10048);
  EXPECT_EQ(captureStdout([&] { r = SocketError(); }).size(), 96u);
  EXPECT_EQ(r, 0);
}

// Each text ends its line: the next output starts a line of its own.
TEST(SocketError, TwoCallsWriteTwoLines) {
  WSASetLastError(10054);
  std::string out = captureStdout([] {
    SocketError();
    SocketError();
  });
  EXPECT_EQ(out,
            "The virtual circuit was reset by the remote side.\n"
            "The virtual circuit was reset by the remote side.\n");
}

TEST(SocketLayer, ErrnoMapsToTheMatchingCode) {
  struct Row {
    int err, code;
  } rows[] = {{0, 0},
              {EADDRINUSE, 10048},
              {EACCES, 10013},
              {EPERM, 10013},
              {ECONNRESET, 10054},
              {EPIPE, 10054},
              {ECONNREFUSED, 10061},
              {EADDRNOTAVAIL, 10049},
              {ENOTSOCK, 10038},
              {EBADF, 10038},
              {EINVAL, 10022},
              {EMFILE, 10024},
              {ETIMEDOUT, 10060},
              {ENETUNREACH, 10051}};
  for (const Row& r : rows) EXPECT_EQ(wsa_error_from_errno(r.err), r.code) << r.err;
  // An errno without a code of its own never takes another code's text.
  // (errno 36 plus 10000 would read as "A blocking ... in progress", errno 2
  // plus 11000 as a host-name error.)
  for (int err : {ENOENT, ENAMETOOLONG, ENOSPC, EIO})
    EXPECT_STREQ(socketErrorText(wsa_error_from_errno(err)), "Unknown Error") << err;
}

TEST(SocketLayer, LastErrorBelongsToTheFailingThread) {
  WSADATA d;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &d), 0);
  WSASetLastError(0);
  std::thread t([] {
    char b;
    EXPECT_EQ(wsa_recv(-1, &b, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), 10038);
  });
  t.join();
  EXPECT_EQ(WSAGetLastError(), 0);
  WSACleanup();
}

TEST(SocketLayer, CallsBeforeStartUpFail) {
  while (WSAStartupCount() > 0) WSACleanup();
  EXPECT_EQ(wsa_socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(textOf(WSAGetLastError()),
            "A successful WSAStartup must occur before using this function.\n");
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), 10093);
}

// The link's lines reach the browser with the GUI thread's next frame; this
// thread plays the GUI thread.
void clearLog(Fl_Browser* b) {
  logDisplay.addQueued();
  b->clear();
}

std::vector<std::string> logLines(Fl_Browser* b) {
  logDisplay.addQueued();
  std::vector<std::string> out;
  for (int i = 1; i <= b->size(); i++) {
    std::string line = b->text(i);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    out.push_back(line);
  }
  return out;
}

TEST(SocketLayer, SecondServerOnAHeldPortReportsAddressInUse) {
  REQUIRE_PRIVATE_NET();
  setenv("VIGILON_SERVER_ADDRESS", "127.0.0.1", 1);
  static Fl_Browser* browser = new Fl_Browser(0, 0, 100, 100);
  installWindowHooks();  // as the main window does: link lines reach the log
  logDisplay.setOutput(browser);
  clearLog(browser);

  OwnListener first;
  ASSERT_EQ(first.initSocket(), 0);
  clearLog(browser);
  OwnListener second;
  int r = -1;
  std::string out = captureStdout([&] { r = second.initSocket(); });
  EXPECT_EQ(r, 1);
  EXPECT_NE(out.find("The specified address is already in use. (See the SO_REUSEADDR socket "
                     "option under setsockopt.)"),
            std::string::npos)
      << out;
  EXPECT_EQ(logLines(browser), (std::vector<std::string>{"Winsock started", "Socket created"}));
  second.closeAll();
  first.closeAll();

  // The process listener holds the port the same way.
  ASSERT_EQ(RobotListener::process().start(), 0);
  OwnListener third;
  out = captureStdout([&] { r = third.initSocket(); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(WSAGetLastError(), 10048);
  third.closeAll();
  RobotListener::process().stop();
}

TEST(SocketLayer, ProcessListenerOnATakenPortSaysSoOnce) {
  REQUIRE_PRIVATE_NET();
  setenv("VIGILON_SERVER_ADDRESS", "127.0.0.1", 1);
  static Fl_Browser* browser = new Fl_Browser(0, 0, 100, 100);
  installWindowHooks();
  logDisplay.setOutput(browser);
  OwnListener holder;
  ASSERT_EQ(holder.initSocket(), 0);
  clearLog(browser);
  // Every worker tries again each second while the port is taken: the
  // console, like the log, tells of the first failure only.
  for (int attempt = 0; attempt < 3; attempt++) {
    std::string out = captureStdout([&] { EXPECT_EQ(RobotListener::process().start(), 1); });
    EXPECT_EQ(WSAGetLastError(), 10048);
    bool told = out.find("The specified address is already in use.") != std::string::npos;
    EXPECT_EQ(told, attempt == 0) << "attempt " << attempt << ": " << out;
  }
  std::string taken =
      "Port " + std::to_string(SERVER_PORT) + " is taken by another program: no robot can connect";
  EXPECT_EQ(logLines(browser), (std::vector<std::string>{"Socket created", taken}));

  // Free again: the next attempt says that it listens.
  holder.closeAll();
  clearLog(browser);
  EXPECT_EQ(RobotListener::process().start(), 0);
  EXPECT_EQ(logLines(browser), (std::vector<std::string>{"acceptSocket is listening...."}));
  RobotListener::process().stop();
}

TEST(SocketLayer, AddressNotOnThisHostReportsNotAvailable) {
  REQUIRE_PRIVATE_NET();
  setenv("VIGILON_SERVER_ADDRESS", "10.213.0.1", 1);  // no such address in the namespace
  OwnListener s;
  int r = -1;
  std::string out = captureStdout([&] { r = s.initSocket(); });
  EXPECT_EQ(r, 1);
  EXPECT_NE(out.find("The specified address is not available from the local computer."),
            std::string::npos);
  s.closeAll();
}

}  // namespace
