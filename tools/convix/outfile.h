// A destination file. Where it is sound, the bytes go to a temporary file in
// the destination's folder, which is renamed over the destination after
// every write and the close have succeeded; on failure, or on SIGINT, SIGTERM
// or SIGHUP, the temporary file is removed and the destination stays as it
// was. That makes an in-place conversion safe when the disk fills up.
//
// It is sound only for a plain regular file of the writer's own, with one
// name, no extended attributes (ACLs) and a folder the writer can change:
// there the new file can carry the same owner, group and mode. A new file is
// made the same way, with the mode that the umask and the folder's default
// ACL give it. Every other destination (FIFO, device, /dev/stdout, a
// hard-linked file, a file of another user, a folder the writer cannot
// change, a dangling link) is opened and written in place, the way a plain
// open for writing does; a failure may then leave it partly written. So is a
// destination that the rename cannot replace (a bind mount): the finished
// temporary file is then copied into it, once the room for it is reserved, so
// that a full file system leaves the old content whole. Should that copy
// still fail part way, the temporary file is kept and the error names it.
#ifndef CONVIX_OUTFILE_H
#define CONVIX_OUTFILE_H

#include <cstdio>
#include <string>
#include <sys/stat.h>

class OutFile {
 public:
  OutFile() = default;
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Opens the destination (or its temporary file) without changing it yet.
  // Returns 0 or CVX_CREATE_DESTINATION.
  int create(const char* path);
  // The stream to write. The first call empties a destination opened in
  // place, so call it only once the output is ready: an interrupt while the
  // output is being prepared (compressed) then leaves the destination whole.
  FILE* begin();
  // Flushes and closes, then renames a temporary file over the destination.
  // Returns 0 or CVX_WRITE_DESTINATION (a temporary file is then gone, but
  // for the one that holds the only whole image, which the error detail names).
  int commit();
  // Closes without completing; a temporary file is removed.
  void discard();

 private:
  int open_in_place(const char* path);
  int open_temporary(const std::string& target, const struct stat* like);

  FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;
  bool empty_pending_ = false;  // an in-place regular file not yet emptied
  bool failed_ = false;         // emptying it failed
};

// Whether `path` is the file that standard output is open on, by any name
// (/dev/stdout, /proc/self/fd/1, the file it is redirected to).
bool is_standard_output(const char* path);

// The stream of the progress lines ("Reading ...", "Writing ..."): standard
// output, unless route_progress found the destination to be standard output
// itself; they then go to standard error, so that the image stays alone.
// A command without a destination passes nullptr.
FILE* progress_stream();
void route_progress(const char* destination);

#endif
