// The local terminal's line settings: the one place that calls termios.
//
// The sysop's keyboard must deliver every byte at once, unechoed, with Ctrl-C as a byte
// rather than a signal; the terminal must get its own settings back however the process
// ends. terminal_enter_raw() saves the settings of a terminal on `fd` and switches it to
// raw mode; terminal_restore() puts the saved settings back and is async-signal-safe, so
// the exit path, the atexit backstop and the fatal-signal handler all call it.
#pragma once

// True when `fd` is a terminal.
bool terminal_is_terminal(int fd);

// Saves the settings of the terminal on `fd`, then sets raw mode: no echo, no line
// editing, no signals from the keyboard, no input or output translation, reads of at
// least one byte. False (and nothing changed) when `fd` is not a terminal.
bool terminal_enter_raw(int fd);

// Puts the saved settings back, if raw mode was entered. Safe in a signal handler and
// safe to call any number of times.
void terminal_restore();
