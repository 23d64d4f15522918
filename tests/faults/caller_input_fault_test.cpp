// The caller's bytes as the line delivers them: split anywhere between the probe and the
// menu, and every byte value at the menu.
#include <gtest/gtest.h>

#include <cstring>

#include "fault_util.h"

namespace faults {
namespace {

constexpr const char* kMenuKeys = "Q123456789";
constexpr int64_t kAtTheMenuMs = 2'500;  // the welcome screen is over by 1.2 seconds

const std::string kAnswer = "\x1b[24;1R";
const std::string kGarbage = "x0A\r \x1bz\xff[";  // no menu key among them

char upper(char byte) {
    return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 0x20) : byte;
}

bool is_menu_key(char byte) {
    return byte != '\0' && strchr(kMenuKeys, upper(byte)) != nullptr;
}

// What the caller sees from the prompt on once `key` answers it, or after the idle limit
// when no key does.
std::string after_the_prompt(char key, bool ansi) {
    std::string c1 = ansi ? kReset + "\x1b[1m\x1b[36m" : "";
    std::string c0 = ansi ? kReset : "";
    if (key == '\0') {
        std::string red = ansi ? kReset + "\x1b[1m\x1b[31m" : "";
        return "\r\n" + red + "TIME'S UP!\a" + c0 + kHangupString;
    }
    if (key == 'Q') return "Q" + c1 + "\r\nGoodbye!\r\n" + c0 + kHangupString;
    return std::string(1, key) + c1 + "\r\nLoading selection " + key + "...\r\n" + c0;
}

int exit_code_for(char key) {
    return (key == '\0' || key == 'Q') ? 255 : key - '0';
}

// The first byte that answers the menu, upper-cased, or NUL when none does.
char first_menu_key(const std::string& bytes) {
    for (char byte : bytes) {
        if (is_menu_key(byte)) return upper(byte);
    }
    return '\0';
}

Scenario welcome_files(const std::function<void()>& more) {
    return [more] {
        sim_write_file("WELCOME.ANS", "\x1b[1mcolour\n");
        sim_write_file("WELCOME.MSG", "plain\n");
        more();
    };
}

std::string up_to_the_prompt(const Outcome& got) {
    return got.sent.substr(0, got.sent.size() - after_prompt(got.sent).size());
}

// The first chunk arrives inside the probe's window, the second at the menu. Whatever
// arrived with the ESC is discarded by the probe; the rest is read as keys at the menu, so
// a split inside the answer leaves its digits to answer the menu, and with no byte inside
// the window the whole answer does, in plain-text mode.
TEST(CallerInputSplit, AtEveryPositionTheProbeRulesDecide) {
    const std::string input = kAnswer + kGarbage + "7";
    Outcome ansi_clean = run(welcome_files([] {
        sim_caller_at(100, kAnswer);
        sim_caller_at(kAtTheMenuMs, "7");
    }));
    Outcome plain_clean = run(welcome_files([] { sim_caller_at(kAtTheMenuMs, "7"); }));
    for (size_t split = 0; split <= input.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        Outcome got = run(welcome_files([&] {
            sim_caller_at(100, input.substr(0, split));
            sim_caller_at(kAtTheMenuMs, input.substr(split));
        }));
        bool ansi = split > 0;
        char key = first_menu_key(ansi ? input.substr(split) : input);
        ASSERT_FALSE(got.hung);
        EXPECT_EQ(got.code, exit_code_for(key));
        EXPECT_EQ(up_to_the_prompt(got), up_to_the_prompt(ansi ? ansi_clean : plain_clean));
        EXPECT_EQ(after_prompt(got.sent), after_the_prompt(key, ansi));
    }
}

// Plain-text calls whose menu gets `bytes`, from the caller or the local keyboard, then a 5.
Outcome menu_gets(const std::string& bytes, bool from_caller) {
    return run(welcome_files([&] {
        if (from_caller) {
            sim_caller_at(kAtTheMenuMs, bytes);
            sim_caller_at(kAtTheMenuMs + 1'000, "5");
        } else {
            sim_key_at(kAtTheMenuMs, bytes);
            sim_key_at(kAtTheMenuMs + 1'000, "5");
        }
    }));
}

TEST(MenuInput, EveryByteValueFromEitherSide) {
    for (bool from_caller : {true, false}) {
        for (int value = 0; value < 256; ++value) {
            char byte = static_cast<char>(value);
            SCOPED_TRACE((from_caller ? "caller byte " : "local key ") + std::to_string(value));
            Outcome got = menu_gets(std::string(1, byte), from_caller);
            char key = is_menu_key(byte) ? upper(byte) : '5';
            ASSERT_FALSE(got.hung);
            EXPECT_EQ(got.code, exit_code_for(key));
            EXPECT_EQ(after_prompt(got.sent), after_the_prompt(key, false));
            EXPECT_EQ(after_prompt(got.local).substr(0, 1), std::string(1, key));
        }
    }
}

std::string every_byte_but_the_keys() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        if (!is_menu_key(static_cast<char>(value))) bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

TEST(MenuInput, LongRunsOfNoKeyAreNeitherEchoedNorTheEnd) {
    struct RunCase {
        const char* label;
        std::string bytes;
    };
    const RunCase cases[] = {
        {"NUL", std::string(5'000, '\0')},
        {"FFh", std::string(5'000, '\xff')},
        {"one letter", std::string(20'000, 'x')},
        {"every byte but the keys, many times",
         [] {
             std::string all;
             for (int i = 0; i < 40; ++i) all += every_byte_but_the_keys();
             return all;
         }()},
        {"cursor keys, a cursor report without menu digits", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[0;0R"},
    };
    for (const RunCase& c : cases) {
        for (bool from_caller : {true, false}) {
            Outcome got = menu_gets(c.bytes, from_caller);
            ASSERT_FALSE(got.hung) << c.label;
            EXPECT_EQ(got.code, 5) << c.label;
            EXPECT_EQ(after_prompt(got.sent), after_the_prompt('5', false)) << c.label;
        }
    }
}

}  // namespace
}  // namespace faults
