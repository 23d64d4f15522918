/*
 * Collects the door's screen output in one static buffer and writes it to standard output, either
 * as an unchanged byte stream or drawn for a terminal. console_start has to choose the kind first,
 * since console_put, console_clear and console_draw_top_row do nothing while it is none. Bytes
 * leave on console_flush, or earlier when the next piece would not fit. On a terminal the echo and
 * the top row share the screen, so the row is repainted after echo as well as after a change.
 */
#include "host/console_posix.h"

#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/cp437.h"
#include "host/host.h"

namespace {

// ESC 7 and ESC 8 (DECSC, DECRC) save and restore the cursor and the echo's colours.
constexpr const char* kSaveCursor = "\0337";
constexpr const char* kRestoreCursor = "\0338";

constexpr int kBufferSize = 64 * 1024;
// Room for the longest thing one call appends: a top-row cell with its cursor move and
// colour change.
constexpr int kLongestPiece = 32;

struct Console {
    ConsoleKind kind = ConsoleKind::none;
    bool utf8 = false;
    bool broken = false;  // the reader went away; output is dropped from now on
    char buffer[kBufferSize];
    int used = 0;
    bool echo_since_top_row = false;
    // Character and attribute pairs as last passed in; all zeros equals a row without text.
    uint8_t drawn_top_row[kScreenColumns * 2] = {};
};

Console console;

// Blocks without a time limit; an interrupted poll counts as success because console_flush simply
// tries the write again.
bool wait_writable() {
    pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, -1) >= 0 || errno == EINTR;
}

// A flush always empties the buffer, even when writing fails, so any piece of at most kBufferSize
// bytes fits afterwards; a longer one would overrun it.
void append(const char* bytes, int length) {
    if (console.used + length > kBufferSize) console_flush();
    std::memcpy(console.buffer + console.used, bytes, length);
    console.used += length;
}

void append_text(const char* text) {
    append(text, static_cast<int>(std::strlen(text)));
}

void append_glyph(uint8_t byte) {
    char glyph[kCp437MaxUtf8];
    int length = cp437_to_utf8(byte, glyph);
    append(glyph, length);
}

// The PC orders colour bits blue, green, red; ANSI orders them red, green, blue.
int ansi_colour(int pc_colour) {
    // Bits 0 and 2 trade places and bit 1 stays: 1 becomes 4, and 6 becomes 3.
    return ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2);
}

void append_attribute(uint8_t attribute) {
    char sgr[kLongestPiece];
    // The leading 0 clears bold and blink left by the previous cell. Attribute 1Eh gives ESC
    // [0;1;33;44m.
    std::snprintf(sgr, sizeof sgr, "\x1b[0;%s%s3%d;4%dm", (attribute & 0x08) ? "1;" : "",
                  (attribute & 0x80) ? "5;" : "", ansi_colour(attribute & 7),
                  ansi_colour((attribute >> 4) & 7));
    append_text(sgr);
}

void append_top_row_cell(uint8_t ch) {
    if (console.utf8) {
        append_glyph(ch);
    } else {
        // A control byte would act on the terminal and upset the column count, so it is drawn as a
        // blank.
        char plain = (ch < 0x20 || ch == 0x7F) ? ' ' : static_cast<char>(ch);
        append(&plain, 1);
    }
}

void append_top_row(const uint8_t* cells) {
    append_text(kSaveCursor);
    // -1 matches no column or attribute, so the first drawn cell sends both its move and its
    // colour.
    int next_column = -1;
    int attribute = -1;
    for (int column = 0; column < kScreenColumns; ++column) {
        uint8_t ch = cells[2 * column];
        // A zero character leaves that screen position untouched, and the gap forces a cursor move
        // before the next drawn cell.
        if (ch == 0) continue;
        if (column != next_column) {
            char move[kLongestPiece];
            std::snprintf(move, sizeof move, "\x1b[1;%dH", column + 1);
            append_text(move);
        }
        if (cells[2 * column + 1] != attribute) {
            attribute = cells[2 * column + 1];
            append_attribute(cells[2 * column + 1]);
        }
        append_top_row_cell(ch);
        next_column = column + 1;
    }
    append_text("\x1b[0m");
    append_text(kRestoreCursor);
}

bool row_has_text(const uint8_t* cells) {
    for (int column = 0; column < kScreenColumns; ++column) {
        if (cells[2 * column] != 0) return true;
    }
    return false;
}

// "UTF-8", "utf8" and the like, anywhere in a locale or code set name.
bool names_utf8(const char* name) {
    if (name == nullptr) return false;
    for (; *name != '\0'; ++name) {
        if (strncasecmp(name, "utf-8", 5) == 0 || strncasecmp(name, "utf8", 4) == 0) return true;
    }
    return false;
}

// The first of LC_ALL, LC_CTYPE, LANG that is set decides, as for setlocale().
const char* locale_variable() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to an empty string counts as unset.
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

}  // namespace

void console_start(ConsoleKind kind, bool utf8) {
    console.kind = kind;
    console.utf8 = utf8 && kind == ConsoleKind::terminal;
}

void console_put(uint8_t byte) {
    if (console.kind == ConsoleKind::none) return;
    if (console.kind == ConsoleKind::stream) {
        char plain = static_cast<char>(byte);
        append(&plain, 1);
        return;
    }
    console.echo_since_top_row = true;
    if (byte == '\n') {
        append("\r\n", 2);
    } else if (byte >= 0x80 && console.utf8) {
        append_glyph(byte);
    } else {
        char plain = static_cast<char>(byte);
        append(&plain, 1);
    }
}

void console_clear() {
    if (console.kind != ConsoleKind::terminal) return;
    // The clear wipes the top row too, so it must be redrawn even if its cells stay the same.
    console.echo_since_top_row = true;
    append_text("\x1b[H\x1b[2J");
}

// Continues after partial writes and interruptions, and waits when the descriptor is full. Any
// other failure sets broken, after which buffered output is discarded instead of retried.
void console_flush() {
    int done = 0;
    while (done < console.used && !console.broken) {
        ssize_t written = write(STDOUT_FILENO, console.buffer + done, console.used - done);
        if (written > 0) {
            done += static_cast<int>(written);
        } else if (written < 0 && errno == EAGAIN) {
            if (!wait_writable()) console.broken = true;
        } else if (written == 0 || errno != EINTR) {
            console.broken = true;
        }
    }
    console.used = 0;
}

void console_draw_top_row(const uint8_t* cells) {
    if (console.kind != ConsoleKind::terminal) return;
    bool changed = std::memcmp(cells, console.drawn_top_row, sizeof console.drawn_top_row) != 0;
    if (!changed && !console.echo_since_top_row) return;
    std::memcpy(console.drawn_top_row, cells, sizeof console.drawn_top_row);
    console.echo_since_top_row = false;
    if (row_has_text(cells)) append_top_row(cells);
}

bool console_locale_is_utf8() {
    // The environment is asked first, so a UTF-8 name counts even where setlocale cannot load that
    // locale.
    if (names_utf8(locale_variable())) return true;
    // The door's own character handling stays in the C locale; only the name is wanted.
    bool utf8 = std::setlocale(LC_CTYPE, "") != nullptr && names_utf8(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}
