/*
 * Checks how command-line arguments turn into the remote flag, baud rate and port number of a
 * DoorState. A table of argument lists goes through read, which starts from a zeroed state, so a
 * field that no option sets must come back as 0. Separate tests cover the length at which an
 * argument is cut and the conversion to upper case.
 */
#include "door/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/keys.h"

namespace {

struct OptionCase {
    std::vector<std::string> arguments;
    int16_t remote;
    int32_t baud_rate;
    int16_t com_port;
};

DoorState read(const std::vector<std::string>& arguments) {
    // The name fills argv[0]; the other pointers borrow from arguments, which outlives the call.
    std::vector<const char*> argv{"tarnholm"};
    for (const auto& a : arguments) argv.push_back(a.c_str());
    DoorState state{};
    read_options(state, static_cast<int>(argv.size()), argv.data());
    return state;
}

TEST(Options, ReadAsTheBoardWritesThem) {
    // The remote flag follows the rate: 299 leaves it 0, 300 sets it, and a later /B0 clears what
    // /B9600 set. A port alone does not set it.
    const OptionCase cases[] = {
        {{}, 0, 0, 0},
        {{"/B2400", "/P1"}, 1, 2400, 1},
        {{"/b2400"}, 1, 2400, 0},
        {{"-P2"}, 0, 0, 2},
        {{"B2400"}, 0, 0, 0},
        {{"/B299"}, 0, 299, 0},
        {{"/B300"}, 1, 300, 0},
        {{"/B"}, 0, 0, 0},
        {{"/B-1200"}, 0, -1200, 0},
        {{"/B", "2400"}, 0, 0, 0},
        {{"/B 2400"}, 1, 2400, 0},  // white space before the digits is part of the value
        {{"/B+2400"}, 1, 2400, 0},
        {{"/B2400x"}, 1, 2400, 0},
        {{"/P0", "/B2400"}, 1, 2400, 0},
        {{"/B2400", "/B9600"}, 1, 9600, 0},
        {{"/B9600", "/B0"}, 0, 0, 0},
        {{"/X5"}, 0, 0, 0},
        {{"/", "-", ""}, 0, 0, 0},
        {{"/P65537"}, 0, 0, 1},         // the low 16 bits
        {{"/B4294967596"}, 1, 300, 0},  // digits wrap modulo 2^32
        {{"/P-1"}, 0, 0, -1},
    };
    for (const OptionCase& c : cases) {
        std::string label;
        // Brackets keep {"/B", "2400"} apart from {"/B 2400"} in a failure message.
        for (const auto& a : c.arguments) label += "[" + a + "]";
        DoorState state = read(c.arguments);
        EXPECT_EQ(state.remote, c.remote) << label;
        EXPECT_EQ(state.baud_rate, c.baud_rate) << label;
        EXPECT_EQ(state.com_port, c.com_port) << label;
    }
}

TEST(Options, LongArgumentsAreCutAtTheWorkingCopy) {
    // 80 digits of zeros then 2400: the digits past the 82nd character are never seen.
    std::string padded = "/B" + std::string(80, '0') + "2400";
    EXPECT_EQ(read({padded}).baud_rate, 0);
    // 2 + 76 + 4 is exactly 82 characters, so the last digit still counts.
    std::string fits = "/B" + std::string(76, '0') + "2400";
    EXPECT_EQ(read({fits}).baud_rate, 2400);
    std::string huge(100000, 'x');
    huge[0] = '/';
    huge[1] = 'P';
    EXPECT_EQ(read({huge}).com_port, 0);
}

TEST(Options, UpperCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(upper_case('a'), 'A');
    EXPECT_EQ(upper_case('z'), 'Z');
    EXPECT_EQ(upper_case('A'), 'A');
    // The backquote and the brace are the direct neighbours of 'a' and 'z', where an off-by-one
    // range would show.
    EXPECT_EQ(upper_case('`'), '`');
    EXPECT_EQ(upper_case('{'), '{');
    EXPECT_EQ(upper_case(0xE1), 0xE1);
}

}  // namespace
