// The command line: devices, settings file, replay rate, replay files and
// the errors that end the program before the screen is touched.
#include <gtest/gtest.h>
#include "platform/options.h"
#include "tempdir.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <string>

namespace {

// Checks how command line arguments and environment variables become a filled record, an error
// with the usage text, or a plain exit. Most tests go through one helper that calls the parser in
// this process and catches its error output as a string. Another test prints the help into memory,
// and one starts the built programs and looks at their status and output files. Environment
// variables and the choice of help text are global to the process, so the tests that set them put
// them back.
struct Parsed { int result; CommandLine line; std::string err; };

// Puts the program name in front of args and ends the list with a null pointer, as main would
// receive it. Normal output is thrown away; error output comes back in err.
Parsed Parse(std::vector<const char*> args) {
    std::vector<char*> argv;
    argv.push_back((char*)"cdu");
    for (const char* a : args) argv.push_back((char*)a);
    argv.push_back(nullptr);
    Parsed p;
    char* buf = nullptr; size_t len = 0;
    FILE* err = open_memstream(&buf, &len);
    FILE* out = fopen("/dev/null", "w");
    // The count leaves out the closing null pointer: two arguments make four entries and a count
    // of 3.
    p.result = ParseCommandLine((int)argv.size() - 1, argv.data(), &p.line, "cdu", "test", out, err);
    // The memory stream's buffer is complete once the stream is closed, so p.err is filled after
    // this. The buffer then belongs to the caller, hence the free.
    fclose(err); fclose(out);
    p.err = buf ? buf : "";
    free(buf);
    return p;
}

TEST(CommandLine, OptionsAndReplayFiles) {
    // A value from the outer environment would count as a device for COM2 and break the ComGiven
    // check below.
    unsetenv("CDU_COM2");
    Parsed p = Parse({"--com1=/dev/ttyUSB0", "--com3=tcp:127.0.0.1:4001", "--settings=/tmp/x.DEF",
                      "--replay-rate=max", "--simulate", "a.log", "--", "--b.log"});
    ASSERT_EQ(p.result, OPT_OK);
    EXPECT_STREQ(p.line.ComDevice[0], "/dev/ttyUSB0");
    // The index is the COM number less one, so --com3 fills entry 2.
    EXPECT_STREQ(p.line.ComDevice[2], "tcp:127.0.0.1:4001");
    EXPECT_FALSE(p.line.ComGiven[1]);
    EXPECT_STREQ(p.line.SettingsFile, "/tmp/x.DEF");
    // "max" is stored as 0. A typed 0 is refused as a bad rate, as a later test shows.
    EXPECT_EQ(p.line.ReplayRate, 0);
    EXPECT_TRUE(p.line.Simulate);
    // After "--" a word with dashes is a file name, so "--b.log" is the second replay file.
    ASSERT_EQ(p.line.ReplayCount, 2);
    EXPECT_STREQ(p.line.ReplayFiles[0], "a.log");
    EXPECT_STREQ(p.line.ReplayFiles[1], "--b.log");
}

TEST(CommandLine, EnvironmentSetsDevicesAndTheOptionWins) {
    setenv("CDU_COM1", "/dev/envdev", 1);
    setenv("CDU_COM2", "/dev/envdev2", 1);
    Parsed p = Parse({"--com2=/dev/optdev"});
    // Removed before the first ASSERT, so that a failure cannot leave the variables set for later
    // tests.
    unsetenv("CDU_COM1");
    unsetenv("CDU_COM2");
    ASSERT_EQ(p.result, OPT_OK);
    EXPECT_STREQ(p.line.ComDevice[0], "/dev/envdev");
    // COM2 is given in both places and takes the option's device; COM1 has just the variable.
    EXPECT_STREQ(p.line.ComDevice[1], "/dev/optdev");
    // No rate was given, so this is the default.
    EXPECT_EQ(p.line.ReplayRate, 2000);
}

TEST(CommandLine, BadOptionsGiveOneLineAndTheUsage) {
    // first is the start of the error output. Where it ends in a line feed it is the whole first
    // line; elsewhere it stops inside the reason. In the last row eight outputs are accepted and
    // the ninth is the one named.
    struct { const char* label; std::vector<const char*> args; const char* first; } cases[] = {
        {"unknown",        {"--colour"},         "cdu: unknown option '--colour'\n"},
        {"com5",           {"--com5=/dev/x"},    "cdu: unknown option '--com5=/dev/x'\n"},
        {"empty device",   {"--com1="},          "cdu: missing device in '--com1='\n"},
        {"bad rate",       {"--replay-rate=0"},  "cdu: bad replay rate in '--replay-rate=0'\n"},
        {"rate not digits",{"--replay-rate=9x"}, "cdu: bad replay rate in '--replay-rate=9x'\n"},
        {"three replays",  {"a", "b", "c"},      "cdu: too many replay files 'c'\n"},
        {"single dash",    {"-x"},               "cdu: unknown option '-x'\n"},
        {"a dash alone",   {"-"},                "cdu: unknown option '-'\n"},
        {"dash word",      {"a.log", "-help"},   "cdu: unknown option '-help'\n"},
        {"tcp no port",    {"--com1=tcp:127.0.0.1"},
                           "cdu: bad device in '--com1=tcp:127.0.0.1': expected tcp:HOST:PORT"},
        {"tcp bad port",   {"--com2=tcp:host:0"}, "cdu: bad device in '--com2=tcp:host:0': expected"},
        {"sim product",    {"--com1=sim:9999"},  "cdu: bad device in '--com1=sim:9999': unknown product"},
        {"sim option",     {"--com4=sim:2612,x"}, "cdu: bad device in '--com4=sim:2612,x': unknown option"},
        {"nmea no dest",   {"--nmea-out="},      "cdu: missing destination in '--nmea-out='\n"},
        {"nmea kind",      {"--nmea-out=serial"}, "cdu: bad NMEA output in '--nmea-out=serial': not tcp:"},
        {"nmea udp host",  {"--nmea-out=udp:10110"}, "cdu: bad NMEA output in '--nmea-out=udp:10110': HOST:PORT"},
        {"nmea port",      {"--nmea-out=tcp:99999"}, "cdu: bad NMEA output in '--nmea-out=tcp:99999': the port"},
        {"nmea too many",  {"--nmea-out=pty", "--nmea-out=pty", "--nmea-out=pty", "--nmea-out=pty",
                            "--nmea-out=pty", "--nmea-out=pty", "--nmea-out=pty", "--nmea-out=pty",
                            "--nmea-out=tcp:1"}, "cdu: too many NMEA outputs in '--nmea-out=tcp:1'\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        Parsed p = Parse(c.args);
        EXPECT_EQ(p.result, OPT_ERROR);
        // Output shorter than expected gives a shorter substr and so a failed comparison, not an
        // error of its own.
        EXPECT_EQ(p.err.substr(0, strlen(c.first)), c.first);
        EXPECT_NE(p.err.find("Usage: cdu"), std::string::npos);
    }
    // These end the program without an error, so they have a result apart from both OPT_OK and
    // OPT_ERROR.
    for (const char* exit : {"--help", "--version", "-h", "-V"}) EXPECT_EQ(Parse({exit}).result, OPT_EXIT) << exit;
    Parsed p = Parse({"--", "-h"});
    ASSERT_EQ(p.result, OPT_OK) << "after --, a dash word is a replay file";
    EXPECT_STREQ(p.line.ReplayFiles[0], "-h");
}

// --nmea-out is repeatable and keeps its order; CDU_NMEA_OUT (blank
// separated) counts only when no option names an output.
TEST(CommandLine, NmeaOutputs) {
    // A null env leaves the variable alone. The environment row has blanks at both ends and a tab
    // in the middle, and must still give exactly two outputs.
    struct Case { const char* label; const char* env; std::vector<const char*> args; std::vector<const char*> want; };
    const Case cases[] = {
        {"options in order", nullptr, {"--nmea-out=tcp:10110", "--nmea-out=port1:udp:127.0.0.1:10111"},
         {"tcp:10110", "port1:udp:127.0.0.1:10111"}},
        {"environment", " pty:/tmp/gps0\ttcp:0.0.0.0:10110 ", {}, {"pty:/tmp/gps0", "tcp:0.0.0.0:10110"}},
        {"the option replaces the environment", "pty", {"--nmea-out=tcp:2000"}, {"tcp:2000"}},
        {"none", nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        if (c.env) setenv("CDU_NMEA_OUT", c.env, 1);
        Parsed p = Parse(c.args);
        unsetenv("CDU_NMEA_OUT");
        ASSERT_EQ(p.result, OPT_OK) << c.label << ": " << p.err;
        ASSERT_EQ(p.line.NmeaOutCount, (int)c.want.size()) << c.label;
        for (size_t i = 0; i < c.want.size(); i++) EXPECT_STREQ(p.line.NmeaOut[i].Text, c.want[i]) << c.label;
    }
    // The first entry is good and the second is not: one bad entry refuses the whole command line.
    // The message names the variable, as there is no option to quote.
    setenv("CDU_NMEA_OUT", "tcp:1 bogus", 1);
    Parsed p = Parse({});
    unsetenv("CDU_NMEA_OUT");
    EXPECT_EQ(p.result, OPT_ERROR);
    EXPECT_EQ(p.err.rfind("cdu: bad NMEA output in 'CDU_NMEA_OUT': not tcp:", 0), 0u) << p.err;
}

TEST(CommandLine, BadDeviceInTheEnvironmentIsNamed) {
    setenv("CDU_COM3", "sim:2613", 1);
    Parsed p = Parse({});
    unsetenv("CDU_COM3");
    EXPECT_EQ(p.result, OPT_ERROR);
    EXPECT_EQ(p.err.rfind("cdu: bad device in 'CDU_COM3': unknown product", 0), 0u) << p.err;
    // The same bad value again, now with an option for the same port. The variable's device is
    // then not used, and its error must not stop the program.
    setenv("CDU_COM3", "sim:2613", 1);
    p = Parse({"--com3=sim:7412"});
    unsetenv("CDU_COM3");
    EXPECT_EQ(p.result, OPT_OK) << "the option wins: " << p.err;
}

// Every line of the help fits 80 columns; each program describes itself,
// its settings file, the sim: products and options.
TEST(CommandLine, HelpFitsEightyColumnsAndDescribesTheProgram) {
    struct Case { int im; const char* program; const char* about; const char* simulate; };
    static const Case Cases[] = {
        {0, "cdu",    "Control and display unit", "a 2612 on the CDU port, its data port on the"},
        {1, "cdu-im", "Integrity Monitor",        "a 7412 Reference Station"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.program);
        // A global that selects which program's help is printed. It is set back to 0 below so that
        // later tests get the usual text.
        UsageForIm = c.im;
        char* buf = nullptr; size_t len = 0;
        FILE* out = open_memstream(&buf, &len);
        PrintUsage(c.program, out);
        // Closing the stream brings buf and len up to date; reading them earlier could miss the
        // end of the text.
        fclose(out);
        std::string text(buf, len);
        free(buf);
        UsageForIm = 0;
        size_t from = 0;
        // Walks the text line by line. A last line without a line feed ends at the size of the
        // text, and from then lies past it, which stops the loop.
        while (from < text.size()) {
            size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            // The limit is 79, so the last of the 80 columns stays free and no terminal of that
            // width wraps a line.
            EXPECT_LE(end - from, 79u) << text.substr(from, end - from);
            from = end + 1;
        }
        // rfind with position 0 can match at the very start alone, so 0 means that the text begins
        // with these words.
        EXPECT_EQ(text.rfind(std::string("Usage: ") + c.program + " ", 0), 0u);
        for (const char* want : {c.about, c.simulate, "2600, 2612, 7612, 7412, 7512nav or 7512ref",
                                 "modem", "beacon", "-h, --help", "-V, --version", "XDG_CONFIG_HOME"})
            EXPECT_NE(text.find(want), std::string::npos) << want;
        EXPECT_NE(text.find(std::string(c.program) + ".DEF"), std::string::npos);
    }
}

// The built programs: a bad command line ends with the error line, the usage
// and status 2 before the screen is touched (nothing on standard output).
TEST(CommandLine, ProgramsRefuseABadCommandLineBeforeTheScreen) {
    // errStart and outStart are beginnings. An empty one matches any output, so it does not demand
    // that the output is empty.
    struct Case { const char* program; const char* args; int status; const char* errStart; const char* outStart; };
    static const Case Cases[] = {
        {"cdu",    "-h",                   0, "",                          "Usage: cdu "},
        {"cdu-im", "-V",                   0, "",                          "cdu-im 3."},
        {"cdu",    "-x",                   2, "cdu: unknown option '-x'",  ""},
        {"cdu",    "--com1=tcp:127.0.0.1", 2, "cdu: bad device in '--com1=tcp:127.0.0.1'", ""},
        {"cdu-im", "--com2=sim:9999",      2, "cdu-im: bad device in '--com2=sim:9999'",    ""},
    };
    std::string dir = TestTempDir("options");
    ASSERT_NE(dir, "");
    std::string out = dir + "/out", err = dir + "/err";
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        // Standard input comes from /dev/null so that a program cannot wait for a key, and the two
        // outputs go to separate files to be checked apart.
        std::string cmd = std::string(CDU_BINARY_DIR) + "/" + c.program + " " + c.args + " </dev/null >" + out +
                          " 2>" + err;
        int status = system(cmd.c_str());
        // system returns a wait status, not the exit code. The code can be read from it only if
        // the program ended by itself and not by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        std::string o = FileText(out), e = FileText(err);
        EXPECT_EQ(o.rfind(c.outStart, 0), 0u) << o;
        EXPECT_EQ(e.rfind(c.errStart, 0), 0u) << e;
        if (c.status == 2) {
            // Needed besides the check of outStart, which is empty in these rows and would accept
            // anything.
            EXPECT_TRUE(o.empty()) << o;
            // The line feed before "Usage:" shows that the error line comes first and is complete.
            EXPECT_NE(e.find(std::string("\nUsage: ") + c.program), std::string::npos) << e;
        }
    }
}

}  // namespace

namespace {
// The unattended options: --headless, --show-settings and repeated --set.
TEST(CommandLine, HeadlessAndSettingsOptions) {
    // last is the final --set text, kept whole as name=value. The value may contain more = signs,
    // as the COM ports row shows. The name may not be empty: "--set==Yes" leaves nothing before
    // its = and is refused.
    struct Case { const char* label; std::vector<const char*> args; int result; int headless, show, sets; const char* last; };
    static const Case Cases[] = {
        {"headless",          {"--headless", "--simulate"},               OPT_OK,    1, 0, 0, nullptr},
        {"show",              {"--show-settings"},                        OPT_OK,    0, 1, 0, nullptr},
        {"set twice",         {"--set", "pc.debug=Yes", "--set=plot.scale=40"}, OPT_OK, 0, 0, 2, "plot.scale=40"},
        {"set value with =",  {"--set", "pc.com-ports=COM1 = Navigator / COM2 = Reference"}, OPT_OK, 0, 0, 1,
                                "pc.com-ports=COM1 = Navigator / COM2 = Reference"},
        {"set without value", {"--set"},                                  OPT_ERROR, 0, 0, 0, nullptr},
        {"set without =",     {"--set", "pc.debug"},                      OPT_ERROR, 0, 0, 0, nullptr},
        {"set empty name",    {"--set==Yes"},                             OPT_ERROR, 0, 0, 0, nullptr},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        Parsed p = Parse(c.args);
        ASSERT_EQ(p.result, c.result) << p.err;
        // After a refusal the record is not examined, so the numbers in those rows have no effect.
        if (c.result != OPT_OK) continue;
        EXPECT_EQ(p.line.Headless, c.headless);
        EXPECT_EQ(p.line.ShowSettings, c.show);
        ASSERT_EQ(p.line.SetCount, c.sets);
        // Rows without a --set have a null last. The test also keeps the index sets - 1 from
        // becoming -1.
        if (c.last) {
            EXPECT_STREQ(p.line.Set[c.sets - 1], c.last);
        }
    }
}
}  // namespace
