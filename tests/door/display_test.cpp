/*
 * Shows files through show_file in a simulated call and compares the bytes that come out.
 * start_call sets the mode directly, so no probe runs and no probe bytes appear in the stream. It
 * also resets the simulated world, so files, keys, faults and clock changes have to be set up
 * after it. The cases cover the choice of file, its contents, the keys and the ways a display ends
 * early.
 */
#include <gtest/gtest.h>

#include "display/show_file.h"
#include "door_test_util.h"

namespace {

const std::string kReset = "\x1b[0m";

// The whole stream for a missing file, from the line break that opens every display to the
// message's closing reset. In plain mode the colour sequences drop out. The reset with which
// show_file itself ends in ANSI mode is not included, so ANSI cases add kReset.
std::string not_found(const std::string& name, bool ansi = true) {
    std::string red = ansi ? kReset + "\x1b[1m\x1b[31m" : "";
    return "\r\n\r\n\r\n\r\r" + red + "FILE:" + name + " NOT FOUND!  PLEASE INFORM SYSOP!\a\r\n\r" +
           (ansi ? kReset : "");
}

TEST(Display, ChoosesTheFileByMode) {
    struct ChoiceCase {
        const char* label;
        bool ansi;
        bool has_ans;
        bool has_msg;
        std::string sent;
    };
    // The fall-back works one way: ANSI mode takes the MSG file when there is no ANS file, but
    // plain mode never shows an ANS file.
    const ChoiceCase cases[] = {
        {"ANSI, both", true, true, true, "\r\nans\r\n" + kReset},
        {"plain, both", false, true, true, "\r\nmsg\r\n"},
        {"ANSI falls back to MSG", true, false, true, "\r\nmsg\r\n" + kReset},
        {"plain, no MSG", false, true, false, not_found("WELCOME", false)},
    };
    for (const ChoiceCase& c : cases) {
        start_call(true, c.ansi);
        if (c.has_ans) sim_write_file("WELCOME.ANS", "ans\n");
        if (c.has_msg) sim_write_file("WELCOME.MSG", "msg\n");
        show_file("WELCOME");
        EXPECT_EQ(sim.sent, c.sent) << c.label;
    }
}

TEST(Display, NeitherFileInAnsiMode) {
    start_call(true, true);
    show_file("WELCOME");
    EXPECT_EQ(sim.sent, not_found("WELCOME") + kReset);
}

TEST(Display, FoundButUnopenableIsNotFoundWithoutFallBack) {
    start_call(true, true);
    sim_write_file("WELCOME.ANS", "ans\n");
    sim_write_file("WELCOME.MSG", "msg\n");
    // The file is found but its opening fails. The choice was already made by then, so the MSG
    // file is not tried.
    sim.vanish_on_open = "WELCOME.ANS";
    show_file("WELCOME");
    EXPECT_EQ(sim.sent, not_found("WELCOME") + kReset);
}

TEST(Display, FoundInAnyLetterCase) {
    start_call(true, false);
    sim_write_file("welcome.msg", "lower\n");
    show_file("WELCOME");
    EXPECT_EQ(sim.sent, "\r\nlower\r\n");
}

TEST(Display, FileContentRules) {
    struct ContentCase {
        const char* label;
        std::string file;
        std::string sent;
    };
    // A ^D or NUL drops the rest of its line, line end included, so ab and ef join up. The texts
    // with a NUL need an explicit length, or the string would stop there. Literals are split after
    // \x04 and \x1a because the c or b that follows would be read as another hex digit.
    const ContentCase cases[] = {
        {"empty", "", "\r\n"},
        {"LF ends", "a\nb\n", "\r\na\r\nb\r\n"},
        {"CR LF ends", "a\r\nb\r\n", "\r\na\r\nb\r\n"},
        {"cut at ^D, line end too",
         "ab\x04"
         "cd\nef\n",
         "\r\nabef\r\n"},
        {"NUL ends its line", std::string("ab\0cd\nef\n", 9), "\r\nabef\r\n"},
        {"percent is plain", "100%s %d\n", "\r\n100%s %d\r\n"},
        {"1Ah is sent",
         "a\x1a"
         "b\n",
         "\r\na\x1a"
         "b\r\n"},
        {"03h as the last byte", "ab\x03", "\r\nab"},
        {"long line in pieces", std::string(600, 'x') + "\n",
         "\r\n" + std::string(600, 'x') + "\r\n"},
        {"binary", std::string("\xff\xfe\x00\x01\x02", 5), "\r\n\xff\xfe"},
    };
    for (const ContentCase& c : cases) {
        start_call(true, false);
        sim_write_file("WELCOME.MSG", c.file);
        show_file("WELCOME");
        EXPECT_EQ(sim.sent, c.sent) << c.label;
    }
}

TEST(Display, LongLinesAreShownIn255BytePiecesEachWithItsOwnLineWatch) {
    start_call(true, false);
    sim_write_file("WELCOME.MSG", std::string(600, 'x') + "\n");
    show_file("WELCOME");
    // One status look for the leading LF, then one per piece: 255, 255, 90+LF, and the
    // read that finds the end.
    EXPECT_EQ(sim.status_calls, 5);
}

TEST(Display, SpaceStopsAfterTheCurrentLineOtherKeysAreDropped) {
    start_call(true, false);
    sim_write_file("WELCOME.MSG", "1\n2\n3\n4\n");
    sim_caller_at(0, "x ");
    sim_caller_at(0, "z");
    show_file("WELCOME");
    EXPECT_EQ(sim.sent, "\r\n1\r\n2\r\n");
    ASSERT_EQ(sim.caller_bytes.size(), 1u);  // one key per line shown; the rest waits
    EXPECT_EQ(sim.caller_bytes.front().byte, 'z');
}

TEST(Display, RemoteCallLeavesTheLocalKeyboardAlone) {
    start_call(true, false);
    sim_write_file("WELCOME.MSG", "1\n2\n");
    sim_key_at(0, " ");
    show_file("WELCOME");
    EXPECT_EQ(sim.sent, "\r\n1\r\n2\r\n");
    EXPECT_EQ(sim.local_keys.size(), 1u);

    // The same space on the local keyboard does stop the display once the call is local.
    start_call(false, false);
    sim_write_file("WELCOME.MSG", "1\n2\n");
    sim_key_at(0, " ");
    show_file("WELCOME");
    EXPECT_EQ(sim.local_output, "\r\n1\r\n");
}

TEST(Display, TheIdleLimitEndsAFileBeforeItsNextLine) {
    start_call(true, false);
    sim_write_file("WELCOME.MSG", "1\n2\n");
    // start_call set the last activity to the old time, so this jump uses up the whole limit
    // before the first line.
    sim.now_ms = 300'000;  // keys read during the display never move the idle time
    show_file("WELCOME");
    EXPECT_EQ(door.caller_gone, 1);
    EXPECT_EQ(sim.sent.find("1\r\n"), std::string::npos);
}

TEST(Display, AReadErrorEndsTheDisplay) {
    start_call(true, false);
    sim_write_file("WELCOME.MSG", "1\n2\n3\n");
    // One line is read and the next read fails; the display then ends as at the end of the file,
    // with no message.
    sim.fail_read_after_lines = 1;
    show_file("WELCOME");
    EXPECT_EQ(sim.sent, "\r\n1\r\n");
}

TEST(Display, AVeryLongNameIsCut) {
    start_call(true, false);
    std::string name(300, 'N');
    show_file("%s", name.c_str());
    // FILE: in front and NOT behind pin the kept part to exactly 81 of the 300 characters.
    EXPECT_NE(sim.sent.find("FILE:" + std::string(81, 'N') + " NOT"), std::string::npos);
}

}  // namespace
