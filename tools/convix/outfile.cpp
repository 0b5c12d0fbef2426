#include "outfile.h"

#include "fatal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file that a write to path would change: a symbolic link is followed,
// so that replacing the file keeps the link.
std::string resolve_target(const char* path) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = realpath(path, nullptr);
    if (real) {
      std::string s(real);
      free(real);
      return s;
    }
  }
  return path;
}

// The mode a newly created file would get, or the existing file's own.
mode_t target_mode(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutFile::~OutFile() { discard(); }

int OutFile::create(const char* path) {
  discard();
  target_ = resolve_target(path);
  // Only a file that could be opened for writing in place may be replaced.
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || access(target_.c_str(), W_OK) != 0))
    return CVX_CREATE_DESTINATION;
  std::string::size_type slash = target_.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  temp_ = folder + "." + name + ".XXXXXX";
  int fd = mkstemp(&temp_[0]);
  if (fd < 0) {
    temp_.clear();
    return CVX_CREATE_DESTINATION;
  }
  fchmod(fd, target_mode(target_));
  file_ = fdopen(fd, "wb");
  if (file_) setvbuf(file_, nullptr, _IOFBF, 1u << 16);
  if (!file_) {
    close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    return CVX_CREATE_DESTINATION;
  }
  return CVX_OK;
}

int OutFile::commit() {
  if (!file_) return CVX_WRITE_DESTINATION;
  bool ok = fflush(file_) == 0 && !ferror(file_);
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok && rename(temp_.c_str(), target_.c_str()) == 0) {
    temp_.clear();
    return CVX_OK;
  }
  unlink(temp_.c_str());
  temp_.clear();
  return CVX_WRITE_DESTINATION;
}

void OutFile::discard() {
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}
