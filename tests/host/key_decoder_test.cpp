/*
 * Feeds scripted bytes to the terminal key decoder and compares what comes out. Time is passed in
 * as a number of milliseconds, so the timeout cases hit exact moments without sleeping. The table
 * runs through decode(), while the last two tests call the decoder directly to check its waiting
 * time and its flush.
 */
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One feed: bytes that arrive together at one moment.
struct Feed {
    std::string bytes;
    int64_t at_ms;
};

struct DecoderCase {
    const char* name;
    std::vector<Feed> feeds;
    int64_t finally_ms;  // a last look at the clock, when the caller woke with nothing new
    std::string keys;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const DecoderCase& c, std::ostream* out) {
    *out << c.name;
}

// Expiry is called once, after the last feed, and not between feeds. A pause inside a case must
// therefore be noticed by key_decoder_feed itself: with ESC at 0 and "[A" at 100, the late "[" has
// to release the ESC first. Output is appended by count because it may contain zero bytes.
std::string decode(const DecoderCase& c) {
    KeyDecoder decoder;
    key_decoder_reset(decoder);
    std::string keys;
    uint8_t out[kKeyDecoderMaxOutput];
    for (const Feed& feed : c.feeds) {
        for (char byte : feed.bytes) {
            int n = key_decoder_feed(decoder, static_cast<uint8_t>(byte), feed.at_ms, out);
            keys.append(reinterpret_cast<char*>(out), n);
        }
    }
    int n = key_decoder_expire(decoder, c.finally_ms, out);
    keys.append(reinterpret_cast<char*>(out), n);
    return keys;
}

// An extended key arrives as a zero byte and then its scan code, so key(0x48) is 00 48. The count
// constructor is needed because a string built from the literal "\0" would be empty.
std::string key(uint8_t scan) {
    return std::string(1, '\0') + static_cast<char>(scan);
}

// Some sequences share a prefix: after ESC [ 2 the decoder cannot yet tell "\x1b[2~" from
// "\x1b[24~" and must hold the bytes. When a match fails, as at the x in "\x1b[1x", the held bytes
// come out unchanged and decoding starts afresh at the next ESC. In a new row, do not write a hex
// digit straight after \x1b, since the escape would absorb it.
const DecoderCase kCases[] = {
    {"xterm cursor keys",
     {{"\x1b[A\x1b[B\x1b[D\x1b[C\x1b[H\x1b[F", 0}},
     0,
     key(0x48) + key(0x50) + key(0x4B) + key(0x4D) + key(0x47) + key(0x4F)},
    {"SS3 cursor keys",
     {{"\x1bOA\x1bOB\x1bOD\x1bOC\x1bOH\x1bOF", 0}},
     0,
     key(0x48) + key(0x50) + key(0x4B) + key(0x4D) + key(0x47) + key(0x4F)},
    {"SS3 F1-F4",
     {{"\x1bOP\x1bOQ\x1bOR\x1bOS", 0}},
     0,
     key(0x3B) + key(0x3C) + key(0x3D) + key(0x3E)},
    {"VT220 editing keys",
     {{"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~", 0}},
     0,
     key(0x47) + key(0x52) + key(0x53) + key(0x4F) + key(0x49) + key(0x51) + key(0x47) + key(0x4F)},
    {"VT220 F1-F12",
     {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"
       "\x1b[23~\x1b[24~",
       0}},
     0,
     key(0x3B) + key(0x3C) + key(0x3D) + key(0x3E) + key(0x3F) + key(0x40) + key(0x41) + key(0x42) +
         key(0x43) + key(0x44) + key(0x85) + key(0x86)},
    {"Linux console F1-F5",
     {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", 0}},
     0,
     key(0x3B) + key(0x3C) + key(0x3D) + key(0x3E) + key(0x3F)},
    {"ordinary bytes pass", {{"1q\r\x08\x7f\xc4", 0}}, 0, "1q\r\x08\x7f\xc4"},
    {"cursor-position answer unchanged", {{"\x1b[24;1R", 0}}, 0, "\x1b[24;1R"},
    {"unknown CSI unchanged", {{"\x1b[99~\x1b[1;5A", 0}}, 0, "\x1b[99~\x1b[1;5A"},
    {"lone ESC held until its time is up", {{"\x1b", 0}}, kKeyDecoderTimeoutMs - 1, ""},
    {"lone ESC released after the timeout", {{"\x1b", 0}}, kKeyDecoderTimeoutMs, "\x1b"},
    {"ESC then a letter", {{"\x1bq", 0}}, 0, "\x1bq"},
    {"ESC ESC then a key", {{"\x1b\x1b[A", 0}}, 0, "\x1b" + key(0x48)},
    {"sequence split across feeds", {{"\x1b[", 0}, {"2", 10}, {"4~", 20}}, 20, key(0x86)},
    {"split sequence timing counts from the last byte",
     {{"\x1b", 0}, {"[", 20}, {"A", 40}},
     40,
     key(0x48)},
    {"pause longer than the timeout splits a sequence", {{"\x1b", 0}, {"[A", 100}}, 100, "\x1b[A"},
    {"held prefix released at the timeout", {{"\x1b[1", 0}}, 1000, "\x1b[1"},
    {"sequence that stops matching, then a key", {{"\x1b[1x\x1bOP", 0}}, 0, "\x1b[1x" + key(0x3B)},
};

class KeyDecoderTest : public testing::TestWithParam<DecoderCase> {};

TEST_P(KeyDecoderTest, GivesTheKeys) {
    const DecoderCase& c = GetParam();
    EXPECT_EQ(decode(c), c.keys);
}

// With no name generator the cases are numbered by position, so inserting a row renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTest, testing::ValuesIn(kCases));

// With nothing held the answer is -1. An ESC fed at 100 has used 10 ms by 110, and by 1000 it is
// overdue: the answer stops at 0, as a negative one could be taken for nothing held.
TEST(KeyDecoderWait, TellsHowLongAHeldSequenceMayWait) {
    KeyDecoder decoder;
    key_decoder_reset(decoder);
    uint8_t out[kKeyDecoderMaxOutput];
    EXPECT_EQ(key_decoder_wait_ms(decoder, 0), -1);
    key_decoder_feed(decoder, 0x1B, 100, out);
    EXPECT_EQ(key_decoder_wait_ms(decoder, 110), kKeyDecoderTimeoutMs - 10);
    EXPECT_EQ(key_decoder_wait_ms(decoder, 1000), 0);
}

TEST(KeyDecoderFlush, ReleasesAHeldSequenceAtOnce) {
    KeyDecoder decoder;
    key_decoder_reset(decoder);
    uint8_t out[kKeyDecoderMaxOutput];
    key_decoder_feed(decoder, 0x1B, 0, out);
    key_decoder_feed(decoder, '[', 0, out);
    ASSERT_EQ(key_decoder_flush(decoder, out), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "\x1b[");
    // The flush also empties the decoder, so the same two bytes cannot come out again on expiry.
    EXPECT_EQ(key_decoder_wait_ms(decoder, 0), -1);
}

}  // namespace
