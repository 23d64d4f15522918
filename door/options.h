// The command line: /B<rate> and /P<port>, also written with "-", letters in either case.
//
// Each argument is read in a working copy of 82 characters (a longer one is cut). The
// value after the letter is a decimal long: leading white space and one sign, digits up
// to the first non-digit, no digits give 0, no overflow check. Other letters and stray
// arguments are ignored without a message; a later B or P replaces an earlier one.
#pragma once

#include "door/state.h"

constexpr int kArgumentCopySize = 83;

int32_t read_option_value(const char* text);
void read_options(DoorState& state, int argc, const char* const* argv);
