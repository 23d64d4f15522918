// Host services: what the door needs of the machine it runs on.
//
// The door's logic calls only these functions for the keyboard, the local console, the
// 80x25 screen memory, the clock, delays, display files and process exit. Two builds
// provide them, chosen at link time: host_posix.cpp (a Linux terminal, or no terminal at
// all) for the program, and the simulated host in tests/ for whole calls on a virtual
// clock. Nothing above this header knows which one it runs on.
#pragma once

#include <cstddef>
#include <cstdint>

// Keyboard. An extended key (cursor or function key) arrives as two reads: 0, then the
// PC scan code.
int host_key_available();  // nonzero when a key is waiting; never waits
uint8_t host_read_key();   // the next key, waiting for one if none is there
void host_discard_keys();  // read keys while one is available

// Local console: the echo of everything sent to the caller.
void host_put_char(uint8_t ch);
void host_clear_screen();

// Screen memory: 80x25 cells of character and attribute, row 0 at offset 0. The host
// shows a changed row 0 on the local terminal before it next waits.
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
uint8_t* host_screen_memory();

// Time.
int32_t host_calendar_seconds();  // local date and time as seconds since 1970-01-01 00:00
void host_delay(int milliseconds);
// Gives the processor away until a key or a caller's byte may be waiting, or at most
// `max_milliseconds` have passed. Output is flushed first.
void host_idle_wait(int max_milliseconds);

// Display files. A file is found by its exact name, else by the same name in any letter
// case in the current directory.
struct HostFile;
int host_find_file(const char* path);  // 1 for a file (hidden ones included), 0 otherwise
HostFile* host_open_read(const char* path);
// Reads one line of at most `size` - 1 bytes, stopping after an LF, and terminates it.
// Returns 0 when nothing was read (end of file or an error).
int host_read_line(HostFile* file, char* buffer, int size);
int host_end_of_file(HostFile* file);
int host_file_error(HostFile* file);
void host_close(HostFile* file);

// Process exit: the hooks run first (last registered first), then output is flushed.
using HostExitHook = void (*)();
void host_add_exit_hook(HostExitHook hook);
[[noreturn]] void host_exit(int code);
