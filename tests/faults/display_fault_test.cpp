// Display files that fail under the door: gone between the look and the open, or failing
// part-way through. The caller must see what could be read, once, and then the menu, as in
// a clean call of the files as far as they could be read.
#include <gtest/gtest.h>

#include <map>

#include "fault_util.h"

namespace faults {
namespace {

using Files = std::map<std::string, std::string>;

const std::string kC1 = kReset + "\x1b[1m\x1b[36m";

struct FileLine {
    std::string bytes;
    std::string plain;  // as the caller sees it in each mode
    std::string ansi;
};

const FileLine kLines[] = {
    {"one\n", "one\r\n", "one\r\n"},
    {"two\r\n", "two\r\n", "two\r\n"},
    {"three\x03"
     "2 in colour\n",
     "three in colour\r\n", "three" + kReset + "\x1b[35m in colour\r\n"},
    {"four\n", "four\r\n", "four\r\n"},
    {"five\n", "five\r\n", "five\r\n"},
};

std::string file_of_lines(int count) {
    std::string bytes;
    for (int i = 0; i < count && i < 5; ++i) bytes += kLines[i].bytes;
    return bytes;
}

// The welcome screen as shown: the leading line end, the lines, the closing reset.
std::string shown_lines(int count, bool ansi) {
    std::string shown = "\r\n";
    for (int i = 0; i < count && i < 5; ++i) shown += ansi ? kLines[i].ansi : kLines[i].plain;
    return shown + (ansi ? kReset : "");
}

std::string shown_not_found(bool ansi) {
    std::string red = ansi ? kReset + "\x1b[1m\x1b[31m" : "";
    return "\r\n\r\n\r\n\r\r" + red + "FILE:WELCOME NOT FOUND!  PLEASE INFORM SYSOP!\a\r\n\r" +
           (ansi ? kReset + kReset : "");
}

// What the caller got between the mode line and the menu's first rule.
std::string welcome_part(const std::string& sent, bool ansi) {
    size_t from = sent.find("\r\n\r");
    size_t to = sent.find((ansi ? kC1 : "") + "\r\n\r\xC4");
    if (from == std::string::npos || to == std::string::npos || to < from + 3) return sent;
    return sent.substr(from + 3, to - from - 3);
}

Scenario call_with(const Files& files, bool ansi) {
    return [files, ansi] {
        for (const auto& [name, bytes] : files) sim_write_file(name, bytes);
        if (ansi) sim_caller_at(50, "\x1b[24;1R");
        sim_caller_at(3'000, "4");
    };
}

struct DisplayFault {
    std::string label;
    bool ansi;
    Files files;
    std::string vanish;
    int fail_after_lines;
    Files readable;  // the files of a clean call that must look the same to the caller
    std::string shown;
};

void expect_shown_then_menu(const DisplayFault& c) {
    SCOPED_TRACE(c.label);
    Outcome got = run(call_with(c.files, c.ansi), [&c] {
        sim.vanish_on_open = c.vanish;
        sim.fail_read_after_lines = c.fail_after_lines;
    });
    Outcome clean = run(call_with(c.readable, c.ansi));
    ASSERT_FALSE(got.hung);
    EXPECT_EQ(welcome_part(got.sent, c.ansi), c.shown);
    EXPECT_EQ(got.code, 4);
    EXPECT_EQ(after_prompt(got.sent).substr(0, 1), "4");  // the menu followed
    EXPECT_EQ(got.sent, clean.sent);
    EXPECT_EQ(got.local, clean.local);
}

TEST(DisplayFault, AFileGoneByTheOpenIsNotFoundAndTheMenuFollows) {
    const DisplayFault cases[] = {
        {"ANSI: the .ANS file, no fall-back to .MSG",
         true,
         {{"WELCOME.ANS", "ans\n"}, {"WELCOME.MSG", "msg\n"}},
         "WELCOME.ANS",
         -1,
         {},
         shown_not_found(true)},
        {"ANSI: the .MSG file, no .ANS",
         true,
         {{"WELCOME.MSG", "msg\n"}},
         "WELCOME.MSG",
         -1,
         {},
         shown_not_found(true)},
        {"plain: the .MSG file",
         false,
         {{"WELCOME.MSG", "msg\n"}},
         "WELCOME.MSG",
         -1,
         {},
         shown_not_found(false)},
    };
    for (const DisplayFault& c : cases) expect_shown_then_menu(c);
}

TEST(DisplayFault, AReadErrorEndsTheDisplayAfterTheLinesRead) {
    std::vector<DisplayFault> cases;
    for (bool ansi : {true, false}) {
        std::string name = ansi ? "WELCOME.ANS" : "WELCOME.MSG";
        for (int lines : {0, 1, 2, 4, 5, 9}) {
            cases.push_back({std::string(ansi ? "ANSI" : "plain") + ", fails after " +
                                 std::to_string(lines) + " lines",
                             ansi,
                             {{name, file_of_lines(5)}},
                             "",
                             lines,
                             {{name, file_of_lines(lines)}},
                             shown_lines(lines, ansi)});
        }
    }
    // A long line is read in pieces of 255 bytes, and each piece counts as a read.
    std::string long_line = std::string(300, 'a') + std::string(300, 'b') + "\nend\n";
    for (int pieces : {1, 2}) {
        std::string read = long_line.substr(0, 255 * pieces);
        cases.push_back({"a long line, fails after " + std::to_string(pieces) + " pieces",
                         false,
                         {{"WELCOME.MSG", long_line}},
                         "",
                         pieces,
                         {{"WELCOME.MSG", read}},
                         "\r\n" + read});
    }
    for (const DisplayFault& c : cases) expect_shown_then_menu(c);
}

}  // namespace
}  // namespace faults
