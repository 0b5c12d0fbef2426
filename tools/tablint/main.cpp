// Tablint: lists and checks the hardware description table of a controller,
// saved as an S-record file. Everything, errors included, goes to standard
// output; the checks' findings do not change the exit code.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "tablint.h"

static int usage(const char* program) {
  printf("Tablint 1.0\n");
  printf("Usage: %s [OPTIONS] <HEXFILE>\n\n", program);
  printf("Available OPTIONS:\n");
  printf("-v       Verbose mode, printing a lot of information\n");
  printf("-l       List all entries of this HDT-File\n");
  printf("-s       Print a summary of the ressource allocation\n");
  printf("Default: Checking unique allocation of Zentor ressources\n");
  return 1;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    usage(argv[0]);
    return 0;
  }
  if (argc < 2) return usage(argv[0]);
  TablintOptions options = {false, false, false};
  const char* file_name = NULL;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "-v") == 0) {
      options.verbose = true;
    } else if (strcmp(arg, "-l") == 0) {
      options.list = true;
    } else if (strcmp(arg, "-s") == 0) {
      options.summary = true;
    } else if (arg[0] == '-') {
      printf("Unknown option: %s\n", arg);
      return 1;
    } else {
      file_name = arg;  // a later name replaces an earlier one
    }
  }
  if (!file_name) return usage(argv[0]);

  FILE* stream = fopen(file_name, "r");
  if (!stream) {
    printf("Could not open file %s\n", file_name);
    return 1;
  }
  // Only a regular file has a size that bounds what it can hold.
  struct stat st;
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) {
    printf("Could not determine size of file %s\n", file_name);
    fclose(stream);
    return 1;
  }
  int code = tablint_run(stream, (uint64_t)st.st_size, file_name, options, stdout);
  fclose(stream);
  return code;
}
