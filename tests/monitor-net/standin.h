// Runs the robot stand-in (sim/robot) as a child process with a script.
#ifndef VX_TEST_STANDIN_H
#define VX_TEST_STANDIN_H

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

extern char** environ;

struct StandIn {
  pid_t pid = -1;
  std::string scriptPath;
  std::string outPath;
  int status = -1;

  // Starts `vigilon-robot --server server --from from script`.
  bool start(const std::string& server, const std::string& from, const std::string& script) {
    const char* build = getenv("VX_BUILD_DIR");
    std::string bin = std::string(build ? build : ".") + "/bin/vigilon-robot";
    char tmpl[] = "/tmp/vigilon-standin-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return false;
    close(fd);
    scriptPath = tmpl;
    outPath = scriptPath + ".out";
    std::ofstream(scriptPath) << script;
    const char* argv[] = {bin.c_str(),  "--server",         server.c_str(), "--from",
                          from.c_str(), scriptPath.c_str(), nullptr};
    pid_t parent = getpid();
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      // Never outlive the test, however it ends (ctest's SIGTERM or SIGINT, a
      // crash): the kernel sends SIGTERM when the starting thread is gone.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);  // it was gone before the line above
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || dup2(out, 1) < 0 || dup2(1, 2) < 0) _exit(127);
      execve(bin.c_str(), const_cast<char**>(argv), environ);
      _exit(127);
    }
    return true;
  }

  // Waits for the stand-in to end, running idle() meanwhile; its exit code,
  // or -1 when it had to be killed after ms.
  int wait(int ms, const std::function<void()>& idle) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (pid > 0) {
      int st;
      pid_t r = waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        pid = -1;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        pid = -1;
        status = -1;
        break;
      }
      idle();
    }
    return status;
  }

  std::string output() const {
    std::ifstream f(outPath);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

  ~StandIn() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (!scriptPath.empty()) unlink(scriptPath.c_str());
    if (!outPath.empty()) unlink(outPath.c_str());
  }
};

#endif
