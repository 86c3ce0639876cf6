// The command line: devices, settings file, replay rate, replay files and
// the errors that end the program before the screen is touched.
#include <gtest/gtest.h>
#include "platform/options.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include <string>

namespace {

struct Parsed { int result; CommandLine line; std::string err; };

Parsed Parse(std::vector<const char*> args) {
    std::vector<char*> argv;
    argv.push_back((char*)"cdu");
    for (const char* a : args) argv.push_back((char*)a);
    argv.push_back(nullptr);
    Parsed p;
    char* buf = nullptr; size_t len = 0;
    FILE* err = open_memstream(&buf, &len);
    FILE* out = fopen("/dev/null", "w");
    p.result = ParseCommandLine((int)argv.size() - 1, argv.data(), &p.line, "cdu", "test", out, err);
    fclose(err); fclose(out);
    p.err = buf ? buf : "";
    free(buf);
    return p;
}

TEST(CommandLine, OptionsAndReplayFiles) {
    unsetenv("CDU_COM2");
    Parsed p = Parse({"--com1=/dev/ttyUSB0", "--com3=tcp:127.0.0.1:4001", "--settings=/tmp/x.DEF",
                      "--replay-rate=max", "--simulate", "a.log", "--", "--b.log"});
    ASSERT_EQ(p.result, OPT_OK);
    EXPECT_STREQ(p.line.ComDevice[0], "/dev/ttyUSB0");
    EXPECT_STREQ(p.line.ComDevice[2], "tcp:127.0.0.1:4001");
    EXPECT_FALSE(p.line.ComGiven[1]);
    EXPECT_STREQ(p.line.SettingsFile, "/tmp/x.DEF");
    EXPECT_EQ(p.line.ReplayRate, 0);
    EXPECT_TRUE(p.line.Simulate);
    ASSERT_EQ(p.line.ReplayCount, 2);
    EXPECT_STREQ(p.line.ReplayFiles[0], "a.log");
    EXPECT_STREQ(p.line.ReplayFiles[1], "--b.log");
}

TEST(CommandLine, EnvironmentSetsDevicesAndTheOptionWins) {
    setenv("CDU_COM1", "/dev/envdev", 1);
    setenv("CDU_COM2", "/dev/envdev2", 1);
    Parsed p = Parse({"--com2=/dev/optdev"});
    unsetenv("CDU_COM1");
    unsetenv("CDU_COM2");
    ASSERT_EQ(p.result, OPT_OK);
    EXPECT_STREQ(p.line.ComDevice[0], "/dev/envdev");
    EXPECT_STREQ(p.line.ComDevice[1], "/dev/optdev");
    EXPECT_EQ(p.line.ReplayRate, 2000);
}

TEST(CommandLine, BadOptionsGiveOneLineAndTheUsage) {
    struct { const char* label; std::vector<const char*> args; const char* first; } cases[] = {
        {"unknown",        {"--colour"},         "cdu: unknown option '--colour'\n"},
        {"com5",           {"--com5=/dev/x"},    "cdu: unknown option '--com5=/dev/x'\n"},
        {"empty device",   {"--com1="},          "cdu: missing device in '--com1='\n"},
        {"bad rate",       {"--replay-rate=0"},  "cdu: bad replay rate in '--replay-rate=0'\n"},
        {"rate not digits",{"--replay-rate=9x"}, "cdu: bad replay rate in '--replay-rate=9x'\n"},
        {"three replays",  {"a", "b", "c"},      "cdu: too many replay files 'c'\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        Parsed p = Parse(c.args);
        EXPECT_EQ(p.result, OPT_ERROR);
        EXPECT_EQ(p.err.substr(0, strlen(c.first)), c.first);
        EXPECT_NE(p.err.find("Usage: cdu"), std::string::npos);
    }
    EXPECT_EQ(Parse({"--help"}).result, OPT_EXIT);
    EXPECT_EQ(Parse({"--version"}).result, OPT_EXIT);
}

}  // namespace
