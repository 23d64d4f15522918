#include "host/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct GlyphCase {
    uint8_t byte;
    const char* utf8;
};

const GlyphCase kGlyphs[] = {
    {0x41, "A"},      {0x80, "\u00C7"},  // Ç
    {0xB0, "\u2591"}, {0xB1, "\u2592"},  // light and medium shade
    {0xB2, "\u2593"}, {0xB3, "\u2502"},  // dark shade, light vertical
    {0xC4, "\u2500"}, {0xC9, "\u2554"},  // light horizontal, double down and right
    {0xCD, "\u2550"}, {0xDB, "\u2588"},  // double horizontal, full block
    {0xE1, "\u00DF"}, {0xFE, "\u25A0"},  // sharp s, black square
    {0xFF, "\u00A0"}, {0x01, "\u263A"},  // no-break space, smiling face
    {0x00, " "},      {0x7F, "\u2302"},  // blank cell, house
};

TEST(Cp437, ShowsEachByteAsThePcGlyph) {
    for (const GlyphCase& c : kGlyphs) {
        char out[kCp437MaxUtf8];
        int length = cp437_to_utf8(c.byte, out);
        EXPECT_EQ(std::string(out, length), c.utf8) << "byte " << int(c.byte);
    }
}

// Every byte of the upper half is a distinct non-ASCII glyph, so no table slip maps two
// bytes to one character or leaves one as a raw byte.
TEST(Cp437, UpperHalfGlyphsAreDistinctAndNotAscii) {
    for (int a = 0x80; a <= 0xFF; ++a) {
        EXPECT_GE(cp437_glyph(a), 0xA0u) << a;
        for (int b = a + 1; b <= 0xFF; ++b) EXPECT_NE(cp437_glyph(a), cp437_glyph(b)) << a;
    }
}

}  // namespace
