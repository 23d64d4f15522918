// The local keyboard on standard input.
//
// keyboard_pump() takes whatever standard input has ready, without ever waiting, through
// the key decoder into a small key buffer; keyboard_take() hands the keys out. From a
// terminal (in raw mode) Ctrl-C is not a key but a request to end the run. A pipe or a
// file gives its bytes as keys; once it ends there are no more. With the caller on
// standard input there is no keyboard at all.
#pragma once

#include <poll.h>

#include <cstdint>

enum class KeyboardKind { none, stream, terminal };

void keyboard_start(KeyboardKind kind);
void keyboard_pump(int64_t now_ms);
bool keyboard_has_key();
uint8_t keyboard_take();  // 0 when no key is buffered

// True once Ctrl-C came from the terminal.
bool keyboard_interrupted();

// Fills `fd` with standard input when more keys may still arrive there; false when not.
bool keyboard_poll_entry(pollfd* fd);

// How long a waiter may sleep before a held escape sequence must be released (-1: no
// limit from the keyboard).
int keyboard_wait_limit_ms(int64_t now_ms);

// True when no key is buffered and none can ever arrive.
bool keyboard_finished();
