// ANSI sequences for callers whose terminal answered the probe.
//
// One small operation per sequence, each sent through send_raw with ESC as the first
// argument, so it reaches the caller and the local echo even after the call has ended.
// Every operation sends nothing while door.ansi_mode is 0: in plain-text mode colour codes
// simply vanish. set_color turns a text's colour code (0 to 35) into a reset and the
// sequences of that colour.
#pragma once

#include <cstdint>

void ansi_clear_eol();
void ansi_reset();
void ansi_bold();
void ansi_blink();
void ansi_reverse();
void ansi_black();
void ansi_red();
void ansi_green();
void ansi_yellow();
void ansi_blue();
void ansi_magenta();
void ansi_cyan();
void ansi_white();
void ansi_bg_black();
void ansi_bg_red();
void ansi_bg_green();
void ansi_bg_yellow();
void ansi_bg_blue();
void ansi_bg_magenta();
void ansi_bg_cyan();
void ansi_bg_white();
void ansi_goto(int16_t col, int16_t row);
void ansi_up(int16_t n);
void ansi_down(int16_t n);
void ansi_right(int16_t n);
void ansi_left(int16_t n);

void set_color(int code);
