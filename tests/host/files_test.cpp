/*
 * Checks the host's file lookup and line reading against real files in a fresh temporary
 * directory. SetUp makes that directory current because the tests pass relative names, and
 * TearDown returns to the old one. The current directory belongs to the whole process, so these
 * tests cannot share it with others running in parallel threads.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host.h"

namespace {

// A temporary current directory holding the display files of a DOS board.
class DisplayFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarnholm_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(pattern), 0);
        // The three lines end in CR LF, in LF alone and in nothing, so the reading tests meet each
        // kind of end.
        write_file("WELCOME.ANS", "first\r\nsecond\nlast");
        write_file(".hidden", "x");
        ASSERT_EQ(mkdir("MENU.ANS", 0755), 0);
        ASSERT_EQ(mkdir("sub", 0755), 0);
        write_file("sub/INNER.MSG", "x");
    }
    void TearDown() override {
        // Leave before deleting: a process whose current directory is gone gets an error from
        // getcwd, which the next SetUp calls.
        ASSERT_EQ(chdir(previous_), 0);
        std::filesystem::remove_all(directory_);
    }
    static void write_file(const char* name, const std::string& text) {
        std::FILE* file = std::fopen(name, "wb");
        // ASSERT_NE returns from this function only, so SetUp carries on after a failure here; it
        // also needs the function to return void.
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

  private:
    std::string directory_;
    char previous_[PATH_MAX];
};

struct FindCase {
    const char* path;
    int found;
};

TEST_F(DisplayFilesTest, FindsByExactNameOrAnyLetterCase) {
    const FindCase cases[] = {
        {"WELCOME.ANS", 1},
        {"welcome.ans", 1},
        {"Welcome.Ans", 1},
        {".hidden", 1},
        {".HIDDEN", 1},
        {"WELCOME.MSG", 0},
        {"MENU.ANS", 0},
        {"menu.ans", 0},  // a directory is not a display file
        {"sub/INNER.MSG", 1},
        {"sub/inner.msg", 0},  // only the current directory is searched
        {"", 0},
    };
    for (const FindCase& c : cases) EXPECT_EQ(host_find_file(c.path), c.found) << c.path;
}

TEST_F(DisplayFilesTest, ReadsLinesKeepingTheirEnds) {
    HostFile* file = host_open_read("welcome.ans");
    ASSERT_NE(file, nullptr);
    char line[256];
    const char* expected[] = {"first\r\n", "second\n", "last"};
    for (const char* text : expected) {
        EXPECT_EQ(host_end_of_file(file), 0);
        ASSERT_EQ(host_read_line(file, line, sizeof line), 1);
        EXPECT_STREQ(line, text);
    }
    // End of file is checked before each successful read and after the failed one. What it answers
    // between reading "last" and that failed read is left open.
    EXPECT_EQ(host_read_line(file, line, sizeof line), 0);
    EXPECT_EQ(host_end_of_file(file), 1);
    EXPECT_EQ(host_file_error(file), 0);
    host_close(file);
}

TEST_F(DisplayFilesTest, SplitsALineLongerThanTheBuffer) {
    HostFile* file = host_open_read("WELCOME.ANS");
    ASSERT_NE(file, nullptr);
    char line[4];
    // Four bytes hold three characters and the null, so the seven characters of "first\r\n" take
    // three reads. CR and LF can land in different pieces.
    const char* expected[] = {"fir", "st\r", "\n"};
    for (const char* text : expected) {
        ASSERT_EQ(host_read_line(file, line, sizeof line), 1);
        EXPECT_STREQ(line, text);
    }
    host_close(file);
}

TEST_F(DisplayFilesTest, OpensNothingThatIsNotAFile) {
    EXPECT_EQ(host_open_read("WELCOME.MSG"), nullptr);
    EXPECT_EQ(host_open_read("menu.ans"), nullptr);
}

}  // namespace
