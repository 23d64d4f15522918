// Code page 437 on a Unicode terminal.
//
// The door's texts and display files are code page 437, the PC's character set. A UTF-8
// terminal shows them right only when each byte is replaced by the glyph the PC's
// character generator drew for it. cp437_glyph() gives that glyph's code point for any
// byte; cp437_to_utf8() encodes it. Pure functions: no locale, no I/O.
#pragma once

#include <cstdint>

// Longest UTF-8 encoding of a code page 437 glyph.
constexpr int kCp437MaxUtf8 = 3;

// The Unicode code point the PC drew for `byte`: the box drawing, shades, accented
// letters and symbols for 80h-FFh and the dingbats for 01h-1Fh and 7Fh. 00h is a blank.
uint32_t cp437_glyph(uint8_t byte);

// Writes the UTF-8 encoding of cp437_glyph(byte) to `out` (room for kCp437MaxUtf8 bytes)
// and returns its length.
int cp437_to_utf8(uint8_t byte, char* out);
