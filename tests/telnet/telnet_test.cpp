/*
 * Checks the telnet codec from both ends: decoding the caller's bytes, answering option requests,
 * making the opening offer and escaping outgoing data. Tables of cases drive the parameterized
 * tests, and feed() passes input to a codec and collects both the data and the replies it
 * produces. Since a codec keeps its state between calls, decoding cases start with a fresh one,
 * while the steps of a negotiation case share one. The flood tests then push large or endless
 * input through to check that replies stay bounded and are not repeated.
 */
#include "fossil/telnet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t IAC = 0xFF, DONT = 0xFE, DO = 0xFD, WONT = 0xFC, WILL = 0xFB, SB = 0xFA,
                  SE = 0xF0, NOP = 0xF1, GA = 0xF9, AYT = 0xF6;
constexpr uint8_t BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// A string literal passed here ends at its first NUL, so the cases that contain a zero byte are
// spelled out as lists.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// What came out of a codec over some calls: data, and the replies the driver would send.
struct Decoded {
    Bytes data;
    Bytes replies;
    bool operator==(const Decoded&) const = default;
};

// Feeds one piece the way the driver does: decode, then take and clear the replies.
void feed(TelnetCodec& codec, const Bytes& in, size_t from, size_t to, Decoded& got) {
    // Room for as many bytes as go in is enough, since decoding only removes or unescapes bytes;
    // receive returns how many it wrote.
    Bytes data(to - from);
    size_t n = codec.receive(in.data() + from, to - from, data.data());
    got.data.insert(got.data.end(), data.begin(), data.begin() + n);
    got.replies.insert(got.replies.end(), codec.reply_data(),
                       codec.reply_data() + codec.reply_size());
    // Clearing keeps the next feed from collecting the same replies again.
    codec.reply_clear();
}

// Both pieces go through one codec, so a sequence cut at the split must be resumed from remembered
// state.
Decoded decode_split(const Bytes& in, size_t split) {
    TelnetCodec codec;
    Decoded got;
    feed(codec, in, 0, split, got);
    feed(codec, in, split, in.size(), got);
    return got;
}

Decoded decode_bytewise(const Bytes& in) {
    TelnetCodec codec;
    Decoded got;
    for (size_t i = 0; i < in.size(); ++i) feed(codec, in, i, i + 1, got);
    return got;
}

struct DecodeCase {
    const char* name;
    Bytes in;
    Bytes data;
    Bytes replies;
};

// Each row gives the input, the data that must remain and the replies that must be sent. A NUL is
// dropped only straight after a CR, and a command between the two does not change that, whereas an
// escaped 0xFF does. In subnegotiation_escaped_ff the run IAC IAC IAC SE reads as one escaped 0xFF
// followed by the real end, so only x is data. A command other than SE inside a subnegotiation
// abandons it and still takes effect, as the WILL SGA row shows with its DO SGA reply.
const DecodeCase kDecodeCases[] = {
    {"plain", text("hello"), text("hello"), {}},
    {"escaped_ff", {'a', IAC, IAC, 'b'}, {'a', 0xFF, 'b'}, {}},
    {"two_escaped_ff", {IAC, IAC, IAC, IAC}, {0xFF, 0xFF}, {}},
    {"cr_nul", {'a', '\r', 0, 'b'}, text("a\rb"), {}},
    {"cr_lf", text("a\r\nb"), text("a\r\nb"), {}},
    {"cr_other", text("a\rb"), text("a\rb"), {}},
    {"cr_cr_nul", {'\r', '\r', 0}, text("\r\r"), {}},
    {"cr_at_end", text("a\r"), text("a\r"), {}},
    {"nul_without_cr", {'a', 0, 'b'}, {'a', 0, 'b'}, {}},
    {"cr_nul_nul", {'\r', 0, 0}, {'\r', 0}, {}},
    {"cr_then_escaped_ff", {'\r', IAC, IAC, 0}, {'\r', 0xFF, 0}, {}},
    {"command_between_cr_and_nul", {'\r', IAC, NOP, 0, 'x'}, text("\rx"), {}},
    {"two_byte_commands", {'a', IAC, NOP, 'b', IAC, GA, IAC, AYT, 'c'}, text("abc"), {}},
    {"stray_se", {'a', IAC, SE, 'b'}, text("ab"), {}},
    {"unknown_command", {'a', IAC, 0x10, 'b'}, text("ab"), {}},
    {"subnegotiation", {'a', IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, 'b'}, text("ab"), {}},
    {"subnegotiation_escaped_ff",
     {IAC, SB, NAWS, 0, IAC, IAC, 0, IAC, IAC, IAC, SE, 'x'},
     text("x"),
     {}},
    {"subnegotiation_holding_se_byte", {IAC, SB, TTYPE, SE, 'a', IAC, SE, 'x'}, text("x"), {}},
    {"subnegotiation_cut_by_command",
     {IAC, SB, TTYPE, 1, IAC, WILL, SGA, 'a'},
     text("a"),
     {IAC, DO, SGA}},
    {"subnegotiation_cut_by_new_one",
     {IAC, SB, TTYPE, IAC, SB, NAWS, 0, IAC, SE, 'a'},
     text("a"),
     {}},
    {"negotiation_inside_text",
     {'a', 'b', IAC, DO, ECHO, 'c', 'd'},
     text("abcd"),
     {IAC, WILL, ECHO}},
    {"option_byte_ff", {IAC, DO, 0xFF, 'a'}, text("a"), {IAC, WONT, 0xFF}},
    {"naws_refused_and_stripped",
     {IAC, WILL, NAWS, IAC, SB, NAWS, 0, 132, 0, 50, IAC, SE, 'k'},
     text("k"),
     {IAC, DONT, NAWS}},
    {"escaped_ff_after_naws_ff_width",
     {IAC, SB, NAWS, 0, IAC, IAC, 0, 25, IAC, SE, IAC, IAC},
     {0xFF},
     {}},
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, SameAtEverySplit) {
    const DecodeCase& c = GetParam();
    const Decoded want{c.data, c.replies};
    // Includes both ends, so a codec is also given an empty piece first or last; a four-byte input
    // is tried with five splits.
    for (size_t split = 0; split <= c.in.size(); ++split)
        EXPECT_EQ(decode_split(c.in, split), want) << "split at " << split;
    // Cuts every sequence at all its joints at once, which a single split cannot do for a
    // three-byte request.
    EXPECT_EQ(decode_bytewise(c.in), want) << "one byte at a time";
}

// The case name becomes part of the test name, so it must be unique in its table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Telnet, Decode, testing::ValuesIn(kDecodeCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// One request from the caller and the bytes we must answer it with.
struct Exchange {
    Bytes request;
    Bytes reply;
};

// The steps run in order on one codec, so each expected reply depends on the steps before it.
struct NegotiationCase {
    const char* name;
    bool offered;  // offer() ran before the caller spoke
    std::vector<Exchange> steps;
};

// An empty reply means the codec must stay silent, because answering a mere confirmation could
// make the two sides acknowledge each other endlessly. In echo_withdrawn_after_ack, the first DO
// confirms our offer and gets nothing, DONT changes the state and gets WONT, the repeated DONT
// gets nothing, and a new DO gets WILL. Our side and the caller's side of an option are tracked
// apart: we agree to echo, yet refuse when the caller offers to.
const NegotiationCase kNegotiationCases[] = {
    {"agree_to_echo_once", false, {{{IAC, DO, ECHO}, {IAC, WILL, ECHO}}, {{IAC, DO, ECHO}, {}}}},
    {"agree_to_sga_and_binary",
     false,
     {{{IAC, DO, SGA}, {IAC, WILL, SGA}},
      {{IAC, DO, BINARY}, {IAC, WILL, BINARY}},
      {{IAC, WILL, BINARY}, {IAC, DO, BINARY}},
      {{IAC, WILL, SGA}, {IAC, DO, SGA}},
      {{IAC, WILL, SGA}, {}}}},
    {"refuse_once",
     false,
     {{{IAC, DO, TTYPE}, {IAC, WONT, TTYPE}},
      {{IAC, DO, TTYPE}, {}},
      {{IAC, WILL, NAWS}, {IAC, DONT, NAWS}},
      {{IAC, WILL, NAWS}, {}}}},
    {"caller_may_not_echo", false, {{{IAC, WILL, ECHO}, {IAC, DONT, ECHO}}}},
    {"refusal_is_remembered",
     false,
     {{{IAC, DO, TTYPE}, {IAC, WONT, TTYPE}}, {{IAC, DONT, TTYPE}, {}}, {{IAC, DO, TTYPE}, {}}}},
    {"off_confirmations_unanswered",
     false,
     {{{IAC, DONT, NAWS}, {}},
      {{IAC, WONT, NAWS}, {}},
      {{IAC, DONT, ECHO}, {}},
      {{IAC, WONT, BINARY}, {}}}},
    {"offer_acknowledged",
     true,
     {{{IAC, DO, ECHO}, {}},
      {{IAC, DO, SGA}, {}},
      {{IAC, DO, BINARY}, {}},
      {{IAC, WILL, BINARY}, {}},
      {{IAC, DO, ECHO}, {}}}},
    {"echo_withdrawn_after_ack",
     true,
     {{{IAC, DO, ECHO}, {}},
      {{IAC, DONT, ECHO}, {IAC, WONT, ECHO}},
      {{IAC, DONT, ECHO}, {}},
      {{IAC, DO, ECHO}, {IAC, WILL, ECHO}}}},
    {"offer_declined",
     true,
     {{{IAC, DONT, ECHO}, {}}, {{IAC, WONT, BINARY}, {}}, {{IAC, DONT, ECHO}, {}}}},
    {"caller_switches_sga_off",
     false,
     {{{IAC, WILL, SGA}, {IAC, DO, SGA}},
      {{IAC, WONT, SGA}, {IAC, DONT, SGA}},
      {{IAC, WONT, SGA}, {}}}},
};

class Negotiation : public testing::TestWithParam<NegotiationCase> {};

TEST_P(Negotiation, AnswersEachRequestOnce) {
    const NegotiationCase& c = GetParam();
    TelnetCodec codec;
    // Exactly fits the four three-byte requests of the full offer.
    Bytes offer(12);
    if (c.offered) {
        ASSERT_EQ(codec.offer(offer.data(), offer.size()), 12u);
    }
    for (size_t i = 0; i < c.steps.size(); ++i) {
        Decoded got;
        feed(codec, c.steps[i].request, 0, c.steps[i].request.size(), got);
        EXPECT_TRUE(got.data.empty()) << "step " << i;
        EXPECT_EQ(got.replies, c.steps[i].reply) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Telnet, Negotiation, testing::ValuesIn(kNegotiationCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The second call must return 0, since requests already sent and still awaiting an answer are not
// sent again.
TEST(Offer, StartUpBytesThenNothingNew) {
    TelnetCodec codec;
    Bytes out(32);
    out.resize(codec.offer(out.data(), out.size()));
    EXPECT_EQ(out, (Bytes{IAC, WILL, ECHO, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, BINARY}));
    EXPECT_EQ(codec.offer(out.data(), out.size()), 0u);
}

// Answering DO ECHO with WILL and WILL BINARY with DO settles those two. WILL BINARY is still
// offered, because only the caller's direction of binary has been agreed.
TEST(Offer, LeavesOutWhatTheCallerAlreadyGot) {
    TelnetCodec codec;
    Decoded got;
    feed(codec, {IAC, DO, ECHO, IAC, WILL, BINARY}, 0, 6, got);
    Bytes out(32);
    out.resize(codec.offer(out.data(), out.size()));
    EXPECT_EQ(out, (Bytes{IAC, WILL, SGA, IAC, WILL, BINARY}));
}

TEST(Offer, ShortBufferKeepsTheRestForLater) {
    TelnetCodec codec;
    // Seven bytes hold two whole requests; the spare byte must stay unused rather than carry part
    // of a third.
    Bytes out(7);
    out.resize(codec.offer(out.data(), out.size()));
    EXPECT_EQ(out, (Bytes{IAC, WILL, ECHO, IAC, WILL, SGA}));
    // Not offered, so the caller's DO is a request and gets its answer.
    Decoded got;
    feed(codec, {IAC, DO, BINARY}, 0, 3, got);
    EXPECT_EQ(got.replies, (Bytes{IAC, WILL, BINARY}));
}

// Every reply is a whole IAC verb option triple.
void expect_well_formed(const uint8_t* r, size_t n) {
    ASSERT_EQ(n % 3, 0u);
    for (size_t i = 0; i < n; i += 3) {
        EXPECT_EQ(r[i], IAC);
        // The four verbs run from WILL, 0xFB, to DONT, 0xFE, so this rejects SB and everything
        // below it.
        EXPECT_GE(r[i + 1], WILL);
    }
}

// With two verbs and 256 options there are only 512 different requests, so the 100000 sent repeat
// heavily. The fixed seed makes each run the same.
TEST(Flood, RequestsAnsweredAtMostOncePerOption) {
    std::mt19937 rng(1143);
    Bytes in;
    for (int i = 0; i < 100000; ++i) {
        in.push_back(IAC);
        in.push_back(rng() % 2 ? DO : WILL);
        in.push_back(static_cast<uint8_t>(rng()));
    }
    TelnetCodec codec;
    Decoded got;
    for (size_t at = 0; at < in.size();) {
        // Pieces of 1 to 500 bytes, cut without regard to the three-byte requests, so many of
        // those straddle two calls.
        size_t end = std::min(in.size(), at + 1 + rng() % 500);
        feed(codec, in, at, end, got);
        at = end;
    }
    EXPECT_TRUE(got.data.empty());
    expect_well_formed(got.replies.data(), got.replies.size());
    std::set<std::pair<bool, uint8_t>> answered;  // (about our side, option)
    for (size_t i = 0; i < got.replies.size(); i += 3) {
        // WILL and WONT speak about our side, DO and DONT about the caller's. A yes and a later no
        // for the same side therefore share a key and count as a repeat.
        bool ours = got.replies[i + 1] == WILL || got.replies[i + 1] == WONT;
        EXPECT_TRUE(answered.insert({ours, got.replies[i + 2]}).second)
            << "answered twice: " << int(got.replies[i + 1]) << " " << int(got.replies[i + 2]);
    }
}

// Sends all 512 requests, 1536 bytes, in one call without collecting replies. A reply that does
// not fit must be dropped whole and its option left unanswered, so that a repeated request still
// gets its answer.
TEST(Flood, FullReplyBufferDropsAndAnswersLater) {
    Bytes in;
    for (int verb : {DO, WILL})
        for (int option = 0; option < 256; ++option)
            in.insert(in.end(), {IAC, uint8_t(verb), uint8_t(option)});
    TelnetCodec codec;
    Bytes data(in.size());
    codec.receive(in.data(), in.size(), data.data());
    ASSERT_LE(codec.reply_size(), TelnetCodec::kReplyCapacity);
    // Less than one reply's worth of room is left, which proves the buffer really filled up.
    ASSERT_GT(codec.reply_size(), TelnetCodec::kReplyCapacity - 3);
    expect_well_formed(codec.reply_data(), codec.reply_size());
    Bytes replies(codec.reply_data(), codec.reply_data() + codec.reply_size());
    codec.reply_clear();

    // The caller asks again: only what was dropped is answered now.
    codec.receive(in.data(), in.size(), data.data());
    replies.insert(replies.end(), codec.reply_data(), codec.reply_data() + codec.reply_size());
    // Every request is three bytes and earns one three-byte reply, so over both passes the sizes
    // must match.
    EXPECT_EQ(replies.size(), in.size());
    // Rules out a total that matches only because a duplicate stands in for a lost reply.
    std::set<std::pair<uint8_t, uint8_t>> answered;
    for (size_t i = 0; i < replies.size(); i += 3)
        EXPECT_TRUE(answered.insert({replies[i + 1], replies[i + 2]}).second);
}

TEST(Flood, EndlessSubnegotiationIsDiscarded) {
    std::mt19937 rng(854);
    TelnetCodec codec;
    Bytes data(4096);
    Bytes head{'a', IAC, SB, TTYPE};
    // The a counts as the one data byte; the rest opens a subnegotiation that stays open through
    // all the rounds.
    ASSERT_EQ(codec.receive(head.data(), head.size(), data.data()), 1u);
    Bytes chunk(4096);
    for (int round = 0; round < 2500; ++round) {  // 10 MB
        for (uint8_t& b : chunk) {
            b = static_cast<uint8_t>(rng());
            // Without IAC in the stream nothing can end the subnegotiation; a lone SE byte is just
            // content.
            if (b == IAC) b = 0;
        }
        ASSERT_EQ(codec.receive(chunk.data(), chunk.size(), data.data()), 0u);
        ASSERT_EQ(codec.reply_size(), 0u);
    }
    Bytes tail{IAC, SE, 'z'};
    // After the proper end the codec must return to plain data, so z comes through as the single
    // byte.
    ASSERT_EQ(codec.receive(tail.data(), tail.size(), data.data()), 1u);
    EXPECT_EQ(data[0], 'z');
}

struct EncodeCase {
    const char* name;
    Bytes in;
    Bytes out;
};

// Only 0xFF is changed. The last row shows that CR and NUL pass through as they are, with nothing
// added after the CR.
const EncodeCase kEncodeCases[] = {
    {"empty", {}, {}},
    {"no_ff", text("abc"), text("abc")},
    {"one_ff", {0xFF}, {0xFF, 0xFF}},
    {"two_ff", {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"ff_at_both_ends", {0xFF, 'a', 0xFE, 0xFF}, {0xFF, 0xFF, 'a', 0xFE, 0xFF, 0xFF}},
    {"cr_nul_untouched", {'\r', 0, 0xFF, '\n'}, {'\r', 0, 0xFF, 0xFF, '\n'}},
};

class Encode : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, DoublesFF) {
    const EncodeCase& c = GetParam();
    // The worst case is input made only of 0xFF, which doubles in size.
    Bytes out(2 * c.in.size());
    out.resize(TelnetCodec::encode(c.in.data(), c.in.size(), out.data()));
    EXPECT_EQ(out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Telnet, Encode, testing::ValuesIn(kEncodeCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// CR is left out because encode sends it bare and the decoder drops a NUL that follows one, so
// that pair would not come back whole. The other 255 values become 256 bytes on the wire, as only
// 0xFF is doubled, and must decode without causing a reply.
TEST(Encode, DecodesBackToEveryByte) {
    Bytes all;
    for (int b = 0; b < 256; ++b)
        if (b != '\r') all.push_back(uint8_t(b));
    Bytes wire(2 * all.size());
    wire.resize(TelnetCodec::encode(all.data(), all.size(), wire.data()));
    EXPECT_EQ(decode_bytewise(wire), (Decoded{all, {}}));
}

}  // namespace
