// A destination file that appears only when it is complete. The bytes go to
// a temporary file in the destination's folder, which is renamed over the
// destination after every write and the close have succeeded; on failure the
// temporary file is removed and the destination stays as it was. This is what
// makes an in-place conversion safe when the disk fills up.
#ifndef CONVIX_OUTFILE_H
#define CONVIX_OUTFILE_H

#include <cstdio>
#include <string>

class OutFile {
 public:
  OutFile() = default;
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Creates the temporary file. Returns 0 or CVX_CREATE_DESTINATION.
  int create(const char* path);
  FILE* file() const { return file_; }
  // Flushes, closes and renames over the destination. Returns 0 or
  // CVX_WRITE_DESTINATION (the temporary file is then gone).
  int commit();
  // Drops the temporary file; the destination is untouched.
  void discard();

 private:
  FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;
};

#endif
