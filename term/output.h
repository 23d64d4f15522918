// The one output path to the caller and the local console, and the control bytes that
// program texts carry.
//
// out_char sends a byte to the caller (when door.remote is set) and then echoes it
// locally. Texts are printf-formatted into a 512-byte buffer (a longer text is cut at the
// buffer's end) and walked byte by byte: 01h breaks the line, 03h and the next byte are a
// colour code for set_color, 04h ends the text, 07h rings the caller only, 0Ch clears the
// screen. send_raw always emits; send_text (text.h) adds the line watch and line-end
// repair and is what every text meant for the caller goes through.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

constexpr int kTextBufferSize = 512;

constexpr uint8_t kLineBreak = 0x01;
constexpr uint8_t kColorIntroducer = 0x03;
constexpr uint8_t kEndMark = 0x04;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kEscape = 0x1B;

void out_char(uint8_t ch);

// Formats into `buffer` (kTextBufferSize bytes) and returns the length: the bytes before
// the first NUL, so a %c given 0 ends the text.
size_t format_text(char* buffer, const char* format, va_list args);

// The colour code that the byte after 03h names (0 to 35), or -1 when it names none.
int color_code_of(uint8_t ch);

// Walks a formatted text by the control-byte rules. `guarded` gives the send_text rules:
// stop once the call has ended, repair line ends, the mode-aware screen clear.
void emit_text(const char* text, size_t length, bool guarded);

void send_raw(const char* format, ...) __attribute__((format(printf, 1, 2)));
