// Command lines of the radio simulators. A number is taken only when it is a
// number as a whole, inside the given range; anything else ("12x", "", "abc")
// is a wrong argument, not a silent 0.
#ifndef SIM_RADIO_SIM_ARGS_H
#define SIM_RADIO_SIM_ARGS_H

#include <getopt.h>

// Decimal whole number in lo..hi into *out; false (and *out untouched) if not.
bool arg_int(const char* s, long long lo, long long hi, long long* out);
// Decimal number in lo..hi into *out; false (and *out untouched) if not.
bool arg_real(const char* s, double lo, double hi, double* out);

// Takes one option (getopt's code and argument) into ctx; false when wrong.
typedef bool (*OptionTaker)(int o, const char* arg, void* ctx);

enum { ARGS_RUN = 0, ARGS_HELP_SHOWN = 1, ARGS_WRONG = 2 };

// Parses the long options opts (and -h, --help) with take. -h or --help
// prints usage on standard output: ARGS_HELP_SHOWN. An unknown option, a
// wrong value or a stray argument is named on standard error, followed by
// usage: ARGS_WRONG. Else ARGS_RUN.
int parse_args(int argc, char** argv, const char* prog, const char* usage,
               const struct option* opts, OptionTaker take, void* ctx);

#endif
