// Convix: converts, compresses, renames and combines controller images.
#include "commands.h"
#include "fatal.h"

#include <csignal>
#include <cstring>

int main(int argc, char** argv) {
  // --help: the usage text that a bare "convix" prints, as a success.
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    convix_run(1, argv);
    return 0;
  }
  // A write past the file-size limit must fail like any other write (and
  // leave the destination as it was) instead of ending the process.
  signal(SIGXFSZ, SIG_IGN);
  // So must a write into a FIFO whose reader has gone: a message and exit
  // code 1, not a silent end.
  signal(SIGPIPE, SIG_IGN);
  int rc = convix_run(argc, argv);
  if (rc < 0) return 1;
  if (rc != 0) fatal_error(convix_error_text(rc));
  return 0;
}
