/*
 * Checks numeric option values and runs getopt_long over a caller's table of long options, passing
 * each option it recognises to a taker callback that stores it in the caller's context. parse_args
 * stops at the first help request, unknown option, refused value or leftover positional argument,
 * so a caller goes on only when it gets ARGS_RUN.
 */
#include "sim_args.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

bool arg_int(const char* s, long long lo, long long hi, long long* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  // errno is cleared first because strtoll sets it only on overflow, and a leftover value from an
  // earlier call would refuse a good number.
  errno = 0;
  long long v = strtoll(s, &end, 10);
  if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool arg_real(const char* s, double lo, double hi, double* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  errno = 0;
  double v = strtod(s, &end);
  // The negated test also refuses NaN.
  if (errno != 0 || *end != 0 || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

int parse_args(int argc, char** argv, const char* prog, const char* usage,
               const struct option* opts, OptionTaker take, void* ctx) {
  int o, index = 0;
  while ((o = getopt_long(argc, argv, "h", opts, &index)) != -1) {
    if (o == 'h') {
      fputs(usage, stdout);
      return ARGS_HELP_SHOWN;
    }
    // '?': getopt has named the unknown option or the missing value.
    if (o == '?' || !take(o, optarg, ctx)) {
      // For '?' getopt has already printed its own message, so only a value the taker refused is
      // named here, using the long option that getopt_long reported through index.
      if (o != '?')
        fprintf(stderr, "%s: wrong value '%s' for --%s\n", prog, optarg, opts[index].name);
      fputs(usage, stderr);
      return ARGS_WRONG;
    }
  }
  if (optind < argc) {
    fprintf(stderr, "%s: unexpected argument '%s'\n", prog, argv[optind]);
    fputs(usage, stderr);
    return ARGS_WRONG;
  }
  return ARGS_RUN;
}
