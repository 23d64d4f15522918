// The host services on Linux: how host.h is provided by a terminal, or by no terminal.
//
// host_posix_start() sets the host up before the door does anything else. With the
// caller on standard input and output those streams belong to the FOSSIL driver: the
// host then has no keyboard, no console and no status line, and never reads or writes
// them. Otherwise standard input is the sysop's keyboard (a terminal in raw mode, or a
// pipe or file whose bytes are keys) and standard output the local console. Either way
// the host installs its signal handling: SIGHUP, SIGTERM and a local Ctrl-C end the run
// with 255, or in a remote run drop the carrier so the door hangs up its usual way.
//
// The pieces: keyboard_posix (standard input and key decoding), console_posix (output
// buffer, code page 437, the top row), terminal_posix (raw mode), signals_posix,
// files_posix (display files); host_posix.cpp ties them to waits, the clock and exit.
// The host sleeps on the driver's descriptors and flushes and shuts the driver down
// through fossil/driver_posix.h.
#pragma once

void host_posix_start(bool caller_on_stdio);
