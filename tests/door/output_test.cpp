/*
 * Checks what text output and the ANSI operations send to the caller and echo on the local screen.
 * Each run opens a simulated call with start_call, whose flags choose remote and ANSI mode, then
 * compares the collected bytes. The text tests set send_raw against send_text, which adds a CR
 * before a bare LF, clears the screen according to the mode and falls silent once the call is
 * over.
 */
#include "term/output.h"

#include <gtest/gtest.h>

#include <string>

#include "door_test_util.h"
#include "term/ansi.h"
#include "term/text.h"

namespace {

struct TextCase {
    const char* label;
    std::string text;
    bool ansi;
    std::string raw_expected;      // what send_raw sends to the caller
    std::string guarded_expected;  // what send_text sends to the caller
};

const std::string kReset = esc("[0m");

TEST(Output, ControlBytesAndColourCodes) {
    // A control byte stands in a literal of its own before a digit or a B, because a hex escape
    // takes in all the hex digits that follow it. In the last CR case the code byte is swallowed,
    // yet it still counts as the byte before the LF, so send_text adds no CR.
    const TextCase cases[] = {
        {"bare LF", "A\nB", false, "A\nB", "A\r\nB"},
        {"CR LF", "A\r\nB", false, "A\r\nB", "A\r\nB"},
        {"lone LF", "\n", false, "\n", "\r\n"},
        {"lone CR", "A\rB", false, "A\rB", "A\rB"},
        {"LF CR", "\n\r", false, "\n\r", "\r\n\r"},
        {"end mark", "X\x04Y", false, "X", "X"},
        {"line break",
         "A\x01"
         "B",
         false, "A\r\nB", "A\r\nB"},
        {"colour in ANSI",
         "\x03"
         "5Hi",
         true, kReset + esc("[32m") + "Hi", kReset + esc("[32m") + "Hi"},
        {"colour in plain",
         "\x03"
         "5Hi",
         false, "Hi", "Hi"},
        {"unknown code", "\x03?Hi", true, "Hi", "Hi"},
        {"end mark as code", "\x03\x04Hi", true, "Hi", "Hi"},
        {"line break as code", "\x03\x01Hi", false, "Hi", "Hi"},
        {"high byte as code", "\x03\xC4Hi", true, "Hi", "Hi"},
        {"letter code", "\x03zHi", true, kReset + "Hi", kReset + "Hi"},
        {"introducer last", "Hi\x03", true, "Hi", "Hi"},
        {"bell", "A\aB", false, "A\aB", "A\aB"},
        {"code 4",
         "\x03"
         "4",
         true, kReset + esc("[1m") + esc("[44m") + esc("[37m"),
         kReset + esc("[1m") + esc("[44m") + esc("[37m")},
        {"LF after code byte CR", "\x03\r\nX", false, "\nX", "\nX"},
        {"ESC passes", "\x1b[2J", false, "\x1b[2J", "\x1b[2J"},
    };
    for (const TextCase& c : cases) {
        for (bool guarded : {false, true}) {
            // The sent bytes are compared whole, so each pass needs a call of its own.
            start_call(true, c.ansi);
            guarded ? send_text("%s", c.text.c_str()) : send_raw("%s", c.text.c_str());
            const std::string& expected = guarded ? c.guarded_expected : c.raw_expected;
            EXPECT_EQ(sim.sent, expected) << c.label << (guarded ? " (send_text)" : " (send_raw)");
        }
    }
}

TEST(Output, TheCallerGetsEachByteBeforeTheEchoAndTheBellOnlyRemotely) {
    start_call(true, false);
    send_raw("A\aB");
    // The echo leaves out the BEL that the caller gets; the local call below drops it as well and
    // makes no driver calls.
    EXPECT_EQ(sim.local_output, "AB");
    ASSERT_EQ(sim.calls.size(), 3u);  // three transmits: A, BEL, B
    start_call(false, false);
    send_raw("A\aB");
    EXPECT_TRUE(sim.calls.empty());
    EXPECT_EQ(sim.local_output, "AB");
}

TEST(Output, NulFromAPlaceholderEndsTheText) {
    start_call(true, false);
    // %c with 0 puts a NUL inside the formatted text, and what follows it is not sent.
    send_raw("A%cB", 0);
    EXPECT_EQ(sim.sent, "A");
}

TEST(Output, TextsLongerThanTheBufferAreCutAtItsEnd) {
    start_call(true, false);
    std::string huge(5000, 'x');
    send_text("%s", huge.c_str());
    // One byte of the buffer is kept for the terminating NUL.
    EXPECT_EQ(sim.sent, std::string(kTextBufferSize - 1, 'x'));
    start_call(true, false);
    // Each argument alone overfills the buffer; the limit holds for the joined result, not for
    // each placeholder.
    send_raw("%s%s", huge.c_str(), huge.c_str());
    EXPECT_EQ(sim.sent.size(), static_cast<size_t>(kTextBufferSize - 1));
}

TEST(Output, ScreenClearRawAndModeAware) {
    struct ClearCase {
        bool ansi;
        bool guarded;
        std::string sent;
        std::string local;  // FF marks a clear of the local screen
    };
    // send_raw passes the form feed on in both modes. send_text turns it into clear and home
    // sequences in ANSI mode; in plain mode the caller gets the form feed and the local screen a
    // line feed after it.
    const ClearCase cases[] = {
        {false, false, "\f", "\f"},
        {true, false, "\f", "\f"},
        {true, true, esc("[2J") + esc("[H"), esc("[2J") + esc("[H")},
        {false, true, "\f", "\f\n"},
    };
    for (const ClearCase& c : cases) {
        start_call(true, c.ansi);
        c.guarded ? send_text("\f") : send_raw("\f");
        EXPECT_EQ(sim.sent, c.sent) << c.ansi << c.guarded;
        EXPECT_EQ(sim.local_output, c.local) << c.ansi << c.guarded;
    }
}

TEST(Output, GuardedTextSendsNothingOnceTheCallHasEnded) {
    start_call(true, false);
    // Set by hand rather than through hang_up, so that remote stays 1.
    door.caller_gone = 1;
    send_text("Hello\n");
    EXPECT_EQ(sim.sent, "");
    EXPECT_EQ(sim.local_output, "");
    send_raw("X");
    EXPECT_EQ(sim.sent, "X");  // raw output still goes while remote is set
}

TEST(Ansi, OperationsSendOneSequenceEach) {
    struct SeqCase {
        void (*op)();
        const char* expected;
    };
    // Lambdas without captures convert to plain function pointers, so operations with arguments
    // fit the same table. ansi_up and ansi_left send a count of 0 as 1, while ansi_right sends -2
    // unchanged. ansi_goto takes the column first although the sequence has the row first: (10, 5)
    // becomes [5;10H.
    const SeqCase cases[] = {
        {ansi_clear_eol, "[K"},
        {ansi_reset, "[0m"},
        {ansi_bold, "[1m"},
        {ansi_blink, "[5m"},
        {ansi_reverse, "[7m"},
        {ansi_black, "[30m"},
        {ansi_red, "[31m"},
        {ansi_green, "[32m"},
        {ansi_yellow, "[33m"},
        {ansi_blue, "[34m"},
        {ansi_magenta, "[35m"},
        {ansi_cyan, "[36m"},
        {ansi_white, "[37m"},
        {ansi_bg_black, "[40m"},
        {ansi_bg_red, "[41m"},
        {ansi_bg_green, "[42m"},
        {ansi_bg_yellow, "[43m"},
        {ansi_bg_blue, "[44m"},
        {ansi_bg_magenta, "[45m"},
        {ansi_bg_cyan, "[46m"},
        {ansi_bg_white, "[47m"},
        {[] { ansi_up(0); }, "[1A"},
        {[] { ansi_down(3); }, "[3B"},
        {[] { ansi_right(-2); }, "[-2C"},
        {[] { ansi_left(0); }, "[1D"},
        {[] { ansi_goto(10, 5); }, "[5;10H"},
        {[] { ansi_goto(0, 0); }, "[0;0H"},
    };
    for (const SeqCase& c : cases) {
        start_call(true, true);
        c.op();
        EXPECT_EQ(sim.sent, esc(c.expected));
        EXPECT_EQ(sim.local_output, esc(c.expected));
        start_call(true, false);
        c.op();
        EXPECT_EQ(sim.sent, "") << c.expected;
    }
}

TEST(Ansi, SetColorResetsFirst) {
    // The reset goes out even for 0, 10 and 35, which add nothing to it. Code 4 sends [0m, then
    // bold, blue background and white text, in that order.
    const std::pair<int, std::string> cases[] = {
        {0, ""},
        {1, esc("[1m") + esc("[36m")},
        {2, esc("[35m")},
        {3, esc("[1m") + esc("[35m")},
        {4, esc("[1m") + esc("[44m") + esc("[37m")},
        {5, esc("[32m")},
        {6, esc("[1m") + esc("[31m")},
        {7, esc("[1m") + esc("[34m")},
        {8, esc("[1m") + esc("[33m")},
        {9, esc("[34m")},
        {10, ""},
        {35, ""},
    };
    for (const auto& [code, after] : cases) {
        start_call(true, true);
        set_color(code);
        EXPECT_EQ(sim.sent, esc("[0m") + after) << code;
    }
}

}  // namespace
