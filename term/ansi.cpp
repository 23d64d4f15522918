/*
 * Turns cursor, colour and attribute requests into escape sequences for the caller's terminal. The
 * small operations end in `sequence`, `move` or `ansi_goto`, and these three test door.ansi_mode,
 * so callers need no test of their own. set_color builds on them and is itself called by
 * emit_text, which send_raw runs: the nesting stops there because no sequence built here contains
 * the byte 03h.
 */
#include "term/ansi.h"

#include "door/state.h"
#include "term/output.h"

namespace {

// `tail`: what follows ESC [.
void sequence(const char* tail) {
    if (door.ansi_mode) send_raw("%c[%s", kEscape, tail);
}

// Some terminals take a count of 0 literally and do not move: a move of 0 goes out as 1.
void move(char direction, int16_t n) {
    if (door.ansi_mode) send_raw("%c[%d%c", kEscape, n == 0 ? 1 : n, direction);
}

}  // namespace

void ansi_clear_eol() {
    sequence("K");
}
void ansi_reset() {
    sequence("0m");
}
void ansi_bold() {
    sequence("1m");
}
void ansi_blink() {
    sequence("5m");
}
void ansi_reverse() {
    sequence("7m");
}
// Foregrounds take 30 to 37 and backgrounds 40 to 47 in the same order. Each changes one attribute
// only; bold or a background set earlier stays until a reset.
void ansi_black() {
    sequence("30m");
}
void ansi_red() {
    sequence("31m");
}
void ansi_green() {
    sequence("32m");
}
void ansi_yellow() {
    sequence("33m");
}
void ansi_blue() {
    sequence("34m");
}
void ansi_magenta() {
    sequence("35m");
}
void ansi_cyan() {
    sequence("36m");
}
void ansi_white() {
    sequence("37m");
}
void ansi_bg_black() {
    sequence("40m");
}
void ansi_bg_red() {
    sequence("41m");
}
void ansi_bg_green() {
    sequence("42m");
}
void ansi_bg_yellow() {
    sequence("43m");
}
void ansi_bg_blue() {
    sequence("44m");
}
void ansi_bg_magenta() {
    sequence("45m");
}
void ansi_bg_cyan() {
    sequence("46m");
}
void ansi_bg_white() {
    sequence("47m");
}

// The arguments come column first but the sequence wants the row first: ansi_goto(5, 12) sends ESC
// [12;5H.
void ansi_goto(int16_t col, int16_t row) {
    if (door.ansi_mode) send_raw("%c[%d;%dH", kEscape, row, col);
}

void ansi_up(int16_t n) {
    move('A', n);
}
void ansi_down(int16_t n) {
    move('B', n);
}
void ansi_right(int16_t n) {
    move('C', n);
}
void ansi_left(int16_t n) {
    move('D', n);
}

void set_color(int code) {
    // Without the reset, code 5 after code 4 would show green still bold and on blue.
    ansi_reset();
    switch (code) {
        case 1:
            ansi_bold(), ansi_cyan();
            break;
        case 2:
            ansi_magenta();
            break;
        case 3:
            ansi_bold(), ansi_magenta();
            break;
        case 4:
            // The one code with a background: ESC [0m, ESC [1m, ESC [44m, ESC [37m.
            ansi_bold(), ansi_bg_blue(), ansi_white();
            break;
        case 5:
            ansi_green();
            break;
        case 6:
            ansi_bold(), ansi_red();
            break;
        case 7:
            ansi_bold(), ansi_blue();
            break;
        case 8:
            ansi_bold(), ansi_yellow();
            break;
        case 9:
            ansi_blue();
            break;
        default:
            break;  // 0, and the letter codes 10 to 35: the default colours
    }
}
