/*
 * Carries formatted text to the driver and the local console. format_text fills a bounded buffer,
 * emit_text acts on the control bytes in it, and ordinary bytes leave through out_char. Colour
 * codes come back in through set_color and send_raw, so emit_text runs nested inside itself.
 */
#include "term/output.h"

#include <cstdio>
#include <cstring>

#include "door/state.h"
#include "fossil/fossil.h"
#include "host/host.h"
#include "term/ansi.h"
#include "term/text.h"

void out_char(uint8_t ch) {
    if (door.remote) fossil_put(ch);
    host_put_char(ch);
}

size_t format_text(char* buffer, const char* format, va_list args) {
    // vsnprintf returns the uncut length, 600 for a 600-byte text, so the result is measured in
    // the buffer instead: 511 at most.
    int written = vsnprintf(buffer, kTextBufferSize, format, args);
    if (written < 0) buffer[0] = '\0';
    return strnlen(buffer, kTextBufferSize - 1);
}

int color_code_of(uint8_t ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
    return -1;
}

namespace {

void ring_caller() {
    if (door.remote) fossil_put(kBell);
}

void raw_clear() {
    host_clear_screen();
    if (door.remote) fossil_put(kFormFeed);
}

// Sends one ordinary byte, with the line-end repair of guarded text.
void emit_byte(const uint8_t* text, size_t position, bool guarded) {
    uint8_t ch = text[position];
    // Looks back within this text only: a LF at position 0 gets a CR even if the previous text
    // ended in one.
    if (guarded && ch == '\n' && (position == 0 || text[position - 1] != '\r')) out_char('\r');
    out_char(ch);
}

}  // namespace

void emit_text(const char* text, size_t length, bool guarded) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    for (size_t i = 0; i < length; ++i) {
        if (guarded && door.caller_gone) return;
        switch (bytes[i]) {
            case kLineBreak:
                out_char('\r');
                out_char('\n');
                break;
            case kColorIntroducer:
                if (i + 1 >= length) return;
                // The byte after 03h is consumed even when it names no colour.
                ++i;
                if (int code = color_code_of(bytes[i]); code >= 0) set_color(code);
                break;
            case kEndMark:
                return;
            case kBell:
                ring_caller();
                break;
            case kFormFeed:
                guarded ? clear_screen() : raw_clear();
                break;
            default:
                emit_byte(bytes, i, guarded);
        }
    }
}

void send_raw(const char* format, ...) {
    // Each call has its own buffer, so a colour sequence sent midway leaves the text being walked
    // intact.
    char buffer[kTextBufferSize];
    va_list args;
    va_start(args, format);
    size_t length = format_text(buffer, format, args);
    va_end(args);
    emit_text(buffer, length, false);
}
