/* Test shim, loaded with LD_PRELOAD into convix: every fallocate fails with
 * EOPNOTSUPP, as on a file system that cannot reserve room ahead of a write.
 * A write into a full file system then fails part way through, which is how
 * the tests reach the case where the destination is already changed.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>

int fallocate(int fd, int mode, off_t offset, off_t len) {
  (void)fd;
  (void)mode;
  (void)offset;
  (void)len;
  errno = EOPNOTSUPP;
  return -1;
}

int fallocate64(int fd, int mode, off_t offset, off_t len) { return fallocate(fd, mode, offset, len); }
