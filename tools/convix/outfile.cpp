#include "outfile.h"

#include "fatal.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr size_t kWriteBuffer = 1u << 16;
// The most links followed from the destination name, as the kernel does.
constexpr int kMaxLinkHops = 40;

/* ---------------------------------------------------------------------------
 * Removing the temporary file on SIGINT, SIGTERM and SIGHUP
 * ------------------------------------------------------------------------ */

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCleanupCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];

// The handler may only use what is ready before it runs: the path is copied
// here when the file is made, and unlink is async-signal-safe.
char g_temp_path[PATH_MAX + 1];
volatile sig_atomic_t g_temp_armed = 0;
struct sigaction g_previous[kCleanupCount];

void on_cleanup_signal(int sig) {
  if (g_temp_armed) unlink(g_temp_path);
  // Ends the process by the signal itself, so that the caller sees why.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Holds the cleanup signals back while the temporary file and the handler
// state change together, so that no signal sees one without the other.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Call with the signals held. A signal that the caller ignores (a job
// started with nohup) stays ignored.
void arm_cleanup(const std::string& temp) {
  std::memcpy(g_temp_path, temp.c_str(), temp.size() + 1);
  g_temp_armed = 1;
  struct sigaction action = {};
  action.sa_handler = on_cleanup_signal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kCleanupCount; ++i) {
    sigaction(kCleanupSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler != SIG_IGN) sigaction(kCleanupSignals[i], &action, nullptr);
  }
}

// Call with the signals held, after the temporary file is renamed or gone.
void disarm_cleanup() {
  for (int i = 0; i < kCleanupCount; ++i) sigaction(kCleanupSignals[i], &g_previous[i], nullptr);
  g_temp_armed = 0;
}

/* ---------------------------------------------------------------------------
 * What the destination is
 * ------------------------------------------------------------------------ */

// "dir/" for "dir/name", "" for a bare name.
std::string folder_prefix(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool folder_on_procfs(const std::string& path) {
  std::string folder = folder_prefix(path);
  struct statfs fs;
  return statfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

bool folder_writable(const std::string& path) {
  std::string folder = folder_prefix(path);
  return access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// The name that a write to `path` reaches: its symbolic links followed one
// at a time. *linked tells that there was a link; *handle that one of them
// lies in /proc, where a link stands for an open file (/dev/stdout,
// /proc/self/fd/N) rather than for a name that could be replaced.
std::string follow_links(const char* path, bool* linked, bool* handle) {
  std::string p = path;
  *linked = false;
  *handle = false;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (folder_on_procfs(p)) *handle = true;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char to[PATH_MAX + 1];
    ssize_t n = readlink(p.c_str(), to, PATH_MAX);
    if (n <= 0) return p;
    to[n] = '\0';
    *linked = true;
    p = to[0] == '/' ? std::string(to) : folder_prefix(p) + to;
  }
  return p;
}

// Whether a new file put in place of this one could be the same to its
// users: a regular file of the writer's own with one name and no extended
// attributes (ACLs, labels), in a folder the writer can change. A file of
// another user (root converting it) keeps its owner only when written in
// place, and a second name would keep the old content.
bool replaceable(const std::string& target, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid()) return false;
  ssize_t attributes = listxattr(target.c_str(), nullptr, 0);
  if (attributes > 0 || (attributes < 0 && errno != ENOTSUP)) return false;
  return folder_writable(target);
}

// Whether `path`, opened for writing as the user asked, reaches the file
// found (the kernel's checks on following links included).
bool opens_to(const char* path, const struct stat& st) {
  int fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat opened;
  bool same = fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
  close(fd);
  return same;
}

mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

/* ---------------------------------------------------------------------------
 * Progress lines
 * ------------------------------------------------------------------------ */

FILE* g_progress = nullptr;  // standard output until route_progress says otherwise

}  // namespace

bool is_standard_output(const char* path) {
  struct stat out;
  struct stat dst;
  return fstat(STDOUT_FILENO, &out) == 0 && stat(path, &dst) == 0 && out.st_dev == dst.st_dev &&
         out.st_ino == dst.st_ino;
}

FILE* progress_stream() { return g_progress ? g_progress : stdout; }

void route_progress(const char* destination) {
  g_progress = destination && is_standard_output(destination) ? stderr : stdout;
}

/* ---------------------------------------------------------------------------
 * OutFile
 * ------------------------------------------------------------------------ */

OutFile::~OutFile() { discard(); }

int OutFile::create(const char* path) {
  discard();
  bool linked = false;
  bool handle = false;
  target_ = follow_links(path, &linked, &handle);
  if (handle) return open_in_place(path);
  struct stat st;
  if (lstat(target_.c_str(), &st) != 0) {
    // A new file appears by the rename; through a dangling link the open
    // itself creates it, so that the kernel decides whether that link may
    // be followed.
    if (errno == ENOENT && !linked && folder_writable(target_) &&
        open_temporary(target_, new_file_mode(), static_cast<unsigned>(-1)) == CVX_OK)
      return CVX_OK;
    return open_in_place(path);
  }
  if (replaceable(target_, st) && opens_to(path, st) &&
      open_temporary(target_, st.st_mode & 07777, st.st_gid) == CVX_OK)
    return CVX_OK;
  return open_in_place(path);
}

int OutFile::open_in_place(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return CVX_CREATE_DESTINATION;
  file_ = fdopen(fd, "wb");
  if (!file_) {
    close(fd);
    return CVX_CREATE_DESTINATION;
  }
  setvbuf(file_, nullptr, _IOFBF, kWriteBuffer);
  return CVX_OK;
}

// A temporary file beside the target with the target's group and mode
// (the owner is the writer's, as checked). Returns 0 or
// CVX_CREATE_DESTINATION with nothing left behind.
int OutFile::open_temporary(const std::string& target, unsigned mode, unsigned group) {
  std::string::size_type name_at = folder_prefix(target).size();
  std::string temp = target.substr(0, name_at) + "." + target.substr(name_at) + ".XXXXXX";
  if (temp.size() > PATH_MAX) return CVX_CREATE_DESTINATION;
  int fd;
  {
    SignalsHeld held;
    fd = mkstemp(&temp[0]);
    if (fd < 0) return CVX_CREATE_DESTINATION;
    arm_cleanup(temp);
  }
  temp_ = temp;
  // The group first: changing it clears the set-id bits that the mode
  // then puts back.
  bool same =
      (group == static_cast<unsigned>(-1) || fchown(fd, static_cast<uid_t>(-1), group) == 0) &&
      fchmod(fd, mode) == 0;
  file_ = same ? fdopen(fd, "wb") : nullptr;
  if (!file_) {
    close(fd);
    discard();
    return CVX_CREATE_DESTINATION;
  }
  setvbuf(file_, nullptr, _IOFBF, kWriteBuffer);
  return CVX_OK;
}

int OutFile::commit() {
  if (!file_) return CVX_WRITE_DESTINATION;
  bool ok = fflush(file_) == 0 && !ferror(file_);
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (temp_.empty()) return ok ? CVX_OK : CVX_WRITE_DESTINATION;
  SignalsHeld held;
  ok = ok && rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) unlink(temp_.c_str());
  disarm_cleanup();
  temp_.clear();
  return ok ? CVX_OK : CVX_WRITE_DESTINATION;
}

void OutFile::discard() {
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    SignalsHeld held;
    unlink(temp_.c_str());
    disarm_cleanup();
    temp_.clear();
  }
}
