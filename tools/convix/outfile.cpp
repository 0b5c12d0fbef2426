#include "outfile.h"

#include "fatal.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr size_t kWriteBuffer = 1u << 16;
// The most links followed from the destination name, as the kernel does.
constexpr int kMaxLinkHops = 40;
// Names tried for a temporary file before giving up: each is one of 62^6,
// so a clash of two is already rare.
constexpr int kTempAttempts = 100;
// What a temporary name adds to the destination's: "." before, ".XXXXXX" after.
constexpr size_t kTempAffixes = 8;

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

/* ---------------------------------------------------------------------------
 * The temporary file
 * ------------------------------------------------------------------------ */

// ".name.XXXXXX" beside the target. A name too long for that is cut, so that
// the temporary name fits the folder's limit whatever the target's length
// (248 characters and more would not).
std::string temp_template(const std::string& target) {
  std::string folder = folder_prefix(target);
  std::string name = target.substr(folder.size());
  long name_max = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  size_t limit = name_max > 0 ? static_cast<size_t>(name_max) : NAME_MAX;
  size_t keep = limit > kTempAffixes ? limit - kTempAffixes : 0;
  // The whole path, too, must stay below the kernel's limit.
  size_t room = PATH_MAX - 1;
  if (folder.size() + kTempAffixes + keep > room)
    keep = room > folder.size() + kTempAffixes ? room - folder.size() - kTempAffixes : 0;
  if (name.size() > keep) name.resize(keep);
  return folder + "." + name + ".XXXXXX";
}

// Puts letters and digits in place of the template's six X's and creates the
// file there, as mkstemp does, but with the given creation mode, so that the
// kernel applies the umask and the folder's default ACL to it. Returns the
// descriptor or -1.
int create_unique(std::string* name, mode_t mode) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t state = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
                   (static_cast<uint64_t>(getpid()) << 40);
  size_t at = name->size() - 6;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    uint64_t bits = state >> 24;  // the well-mixed high bits
    for (size_t i = at; i < name->size(); ++i, bits /= 62) (*name)[i] = kChars[bits % 62];
    int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// How writing the finished temporary file into the target ended.
enum class CopyResult {
  kDone,
  kTargetWhole,    // failed before the target was changed
  kTargetChanged,  // failed part way: the temporary file holds the only whole image
};

// Room for `size` bytes in the target, taken before a byte of it changes, so
// that a full file system fails the write while the old image is whole. The
// size stays as it is until the copy reaches past it. A file system that
// cannot reserve room says so; the copy then goes ahead and, should it fail,
// the caller keeps the finished image.
bool reserve_room(int fd, off_t size) {
  if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
  return errno == EOPNOTSUPP || errno == ENOSYS;
}

// Writes the finished temporary file into the target in place, for a target
// that no rename can replace. Call with the signals held: the target is then
// never left half copied by them.
CopyResult copy_into(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return CopyResult::kTargetWhole;
  // Not truncated on open: the old image stays until the new one is sure of its room.
  int out = open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  struct stat st;
  if (out < 0 || fstat(in, &st) != 0 || !reserve_room(out, st.st_size)) {
    if (out >= 0) close(out);
    close(in);
    return CopyResult::kTargetWhole;
  }
  bool ok = true;
  for (off_t left = st.st_size; ok && left > 0;) {
    ssize_t n = sendfile(out, in, nullptr, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    left -= n;
  }
  // What is left of a longer old image goes last.
  ok = ok && ftruncate(out, st.st_size) == 0;
  ok = close(out) == 0 && ok;
  close(in);
  return ok ? CopyResult::kDone : CopyResult::kTargetChanged;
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
  failed_ = false;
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
        open_temporary(target_, nullptr) == CVX_OK)
      return CVX_OK;
    return open_in_place(path);
  }
  if (replaceable(target_, st) && opens_to(path, st) && open_temporary(target_, &st) == CVX_OK)
    return CVX_OK;
  return open_in_place(path);
}

// Opened without O_TRUNC: a regular file is emptied by begin(), when the
// output is ready; other kinds ignore truncation.
int OutFile::open_in_place(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return CVX_CREATE_DESTINATION;
  struct stat st;
  empty_pending_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    close(fd);
    empty_pending_ = false;
    return CVX_CREATE_DESTINATION;
  }
  setvbuf(file_, nullptr, _IOFBF, kWriteBuffer);
  return CVX_OK;
}

// A temporary file beside the target. In place of an existing file (`like`)
// it gets that file's group and mode (the owner is the writer's, as
// checked); a new file keeps the mode it was created with. Returns 0 or
// CVX_CREATE_DESTINATION with nothing left behind.
int OutFile::open_temporary(const std::string& target, const struct stat* like) {
  std::string temp = temp_template(target);
  if (temp.size() > PATH_MAX) return CVX_CREATE_DESTINATION;
  int fd;
  {
    SignalsHeld held;
    fd = create_unique(&temp, like ? 0600 : 0666);
    if (fd < 0) return CVX_CREATE_DESTINATION;
    arm_cleanup(temp);
  }
  temp_ = temp;
  // The group first: changing it clears the set-id bits that the mode
  // then puts back.
  bool same = !like || (fchown(fd, static_cast<uid_t>(-1), like->st_gid) == 0 &&
                        fchmod(fd, like->st_mode & 07777) == 0);
  file_ = same ? fdopen(fd, "wb") : nullptr;
  if (!file_) {
    close(fd);
    discard();
    return CVX_CREATE_DESTINATION;
  }
  setvbuf(file_, nullptr, _IOFBF, kWriteBuffer);
  return CVX_OK;
}

FILE* OutFile::begin() {
  if (empty_pending_) {
    empty_pending_ = false;
    if (ftruncate(fileno(file_), 0) != 0) failed_ = true;
  }
  return file_;
}

int OutFile::commit() {
  if (!file_) return CVX_WRITE_DESTINATION;
  begin();
  bool ok = !failed_ && fflush(file_) == 0 && !ferror(file_);
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (temp_.empty()) return ok ? CVX_OK : CVX_WRITE_DESTINATION;
  SignalsHeld held;
  bool renamed = ok && rename(temp_.c_str(), target_.c_str()) == 0;
  bool keep = false;
  // A target that is a mount point of its own (a bind mount) cannot be
  // replaced by a rename: it is written in place then.
  if (ok && !renamed) {
    CopyResult copied =
        errno == EBUSY || errno == EXDEV ? copy_into(temp_, target_) : CopyResult::kTargetWhole;
    ok = copied == CopyResult::kDone;
    // The target is spoilt; the temporary file is the user's only whole image.
    keep = copied == CopyResult::kTargetChanged;
  }
  if (keep) {
    set_error_detail(("; the new image is kept in " + temp_).c_str());
  } else if (!renamed) {
    unlink(temp_.c_str());
  }
  disarm_cleanup();
  temp_.clear();
  return ok ? CVX_OK : CVX_WRITE_DESTINATION;
}

void OutFile::discard() {
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
  empty_pending_ = false;
  if (!temp_.empty()) {
    SignalsHeld held;
    unlink(temp_.c_str());
    disarm_cleanup();
    temp_.clear();
  }
}
