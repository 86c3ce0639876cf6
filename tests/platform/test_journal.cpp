// Standard error lines of an unattended program: the program name, code page
// 437 as UTF-8, no control byte, and the journal's priority prefix.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/journal.h"

TEST(JournalLine, SafeTextAndPriorityPrefix) {
    // journal 1: JOURNAL_STREAM names standard error; 2: another file.
    struct Case { const char* label; int journal; int priority; const char* text; const char* want; };
    static const Case Cases[] = {
        {"plain",             0, PLAT_LINE_ERROR,   "ERROR: lost",          "cdu: ERROR: lost\n"},
        {"journal error",     1, PLAT_LINE_ERROR,   "ERROR: lost",          "<3>cdu: ERROR: lost\n"},
        {"journal warning",   1, PLAT_LINE_WARNING, "Warning: x",           "<4>cdu: Warning: x\n"},
        {"journal info",      1, PLAT_LINE_INFO,    "x",                    "<6>cdu: x\n"},
        {"stream elsewhere",  2, PLAT_LINE_ERROR,   "x",                    "cdu: x\n"},
        {"escape and newline", 0, PLAT_LINE_INFO,   "a\x1b[2Jb\nc\x7f",     "cdu: a?[2Jb?c?\n"},
        {"code page 437",     0, PLAT_LINE_INFO,    "12\xF8 \xC4\xC4",      "cdu: 12\xC2\xB0 \xE2\x94\x80\xE2\x94\x80\n"},
    };
    PlatLineProgram("cdu");
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        struct stat st;
        ASSERT_EQ(fstat(STDERR_FILENO, &st), 0);
        std::string stream = std::to_string((unsigned long long)st.st_dev) + ":" +
                             std::to_string((unsigned long long)st.st_ino + (c.journal == 2 ? 1 : 0));
        if (c.journal) setenv("JOURNAL_STREAM", stream.c_str(), 1);
        else unsetenv("JOURNAL_STREAM");
        char out[PLAT_LINE_MAX];
        PlatFormatLine(out, sizeof out, c.priority, c.text);
        EXPECT_STREQ(out, c.want);
    }
    unsetenv("JOURNAL_STREAM");
}

// A message longer than a line is cut, and the line still ends.
TEST(JournalLine, LongTextIsCutOnALine) {
    std::string text(3 * PLAT_LINE_MAX, '\xC4');
    char out[PLAT_LINE_MAX];
    PlatFormatLine(out, sizeof out, PLAT_LINE_INFO, text.c_str());
    std::string line(out);
    EXPECT_LT(line.size(), (size_t)PLAT_LINE_MAX);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}
