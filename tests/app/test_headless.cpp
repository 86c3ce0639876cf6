// The built programs run unattended (--headless) on their simulated units,
// with no terminal: the control logs fill, SIGHUP moves every log to its next
// numbered file without losing a line, SIGUSR1 writes the status lines,
// SIGTERM ends the run in order with status 0 and logging still on; a run
// that can not start ends with status 1 and one line. Standard error never
// holds an escape byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tempdir.h"

namespace {

const std::string BinaryDir = CDU_BINARY_DIR;

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Starts the program with no terminal: standard input and output /dev/null,
// standard error into errPath, TERM unset; JOURNAL_STREAM naming that file
// (as the service manager names the journal's stream) when journal.
pid_t Start(const std::vector<std::string>& args, const std::string& errPath, int journal) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int null = open("/dev/null", O_RDWR);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    unsetenv("TERM");
    struct stat st;
    fstat(err, &st);
    std::string stream = std::to_string((unsigned long long)st.st_dev) + ":" + std::to_string((unsigned long long)st.st_ino);
    if (journal) setenv("JOURNAL_STREAM", stream.c_str(), 1);
    else unsetenv("JOURNAL_STREAM");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back((char*)a.c_str());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Waits up to seconds for the condition; gives whether it came.
template <typename F> bool WaitFor(double seconds, F done) {
    double end = Now() + seconds;
    while (Now() < end) {
        if (done()) return true;
        usleep(20000);
    }
    return done();
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Every line is a whole sentence with its checksum (received "$", sent ">").
void ExpectWholeSentences(const std::string& text, const std::string& file) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(file + ": " + line);
        ASSERT_GE(line.size(), 5u);
        ASSERT_EQ(line.back(), '\r');
        ASSERT_TRUE(line[0] == '$' || line[0] == '>');
        size_t star = line.rfind('*');
        ASSERT_NE(star, std::string::npos);
        unsigned sum = 0;
        for (size_t i = 1; i < star; i++) sum ^= (unsigned char)line[i];
        EXPECT_EQ(strtoul(line.substr(star + 1, 2).c_str(), nullptr, 16), sum);
    }
    if (!text.empty()) {
        EXPECT_EQ(text.back(), '\n') << file << " ends in a whole line";
    }
}

// The seconds of the day of every position sentence, in their order.
std::vector<int> PositionTimes(const std::string& text) {
    std::vector<int> times;
    for (size_t at = text.find("$PXKRG,023,"); at != std::string::npos; at = text.find("$PXKRG,023,", at + 1)) {
        int t = atoi(text.substr(at + 11, 6).c_str());
        times.push_back(t / 10000 * 3600 + t / 100 % 100 * 60 + t % 100);
    }
    return times;
}

struct HeadlessRun { const char* program; std::vector<std::string> logs; const char* statusWant; };

// The whole life of an unattended run, for each program.
TEST(Headless, LogsRotateOnHangUpStatusOnUsr1OrderlyEndOnTerm) {
    static const HeadlessRun Runs[] = {
        {"cdu",    {"RV"},            "port 0 (Navigator, COM1): communication ok; position"},
        {"cdu-im", {"RV", "REF"},     "samples minute"},
    };
    for (const HeadlessRun& r : Runs) {
        SCOPED_TRACE(r.program);
        std::string dir = TestTempDir("headless");
        ASSERT_NE(dir, "");
        std::string program = BinaryDir + "/" + r.program, settings = dir + "/s.DEF", err = dir + "/err";
        std::string set = program + " --settings=" + settings + " --set log.cdu.logging=Yes --set log.cdu.file=" + dir +
                          "/RV.000";
        if (r.logs.size() > 1) set += " --set log.ref-cdu.logging=Yes --set log.ref-cdu.file=" + dir + "/REF.000";
        ASSERT_EQ(system((set + " 2>/dev/null").c_str()), 0) << set;
        pid_t pid = Start({program, "--headless", "--simulate", "--settings=" + settings}, err, 0);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(WaitFor(20, [&] { return PositionTimes(FileText(dir + "/RV.000")).size() >= 3; }));
        kill(pid, SIGUSR1);
        EXPECT_TRUE(WaitFor(5, [&] { return FileText(err).find(r.statusWant) != std::string::npos; })) << FileText(err);
        kill(pid, SIGHUP);
        EXPECT_TRUE(WaitFor(20, [&] { return PositionTimes(FileText(dir + "/RV.001")).size() >= 3; }));
        double sent = Now();
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_LT(Now() - sent, 1.0) << "ends within a second";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        for (const std::string& log : r.logs) {
            std::string first = FileText(dir + "/" + log + ".000"), second = FileText(dir + "/" + log + ".001");
            ExpectWholeSentences(first, log + ".000");
            ExpectWholeSentences(second, log + ".001");
            EXPECT_FALSE(second.empty()) << log << ".001 goes on after the hang-up";
            if (log != "RV") continue;
            // The unit sends a position each second: across the two files none is missing.
            std::vector<int> times = PositionTimes(first + second);
            for (size_t i = 1; i < times.size(); i++) EXPECT_EQ(times[i] - times[i - 1], 1) << "position " << i;
        }
        std::string bytes = FileText(settings);
        ASSERT_EQ(bytes.size(), 636u);
        EXPECT_EQ(bytes[4], 1) << "control log still Yes";
        EXPECT_NE(bytes.substr(5, 40).find("RV.001"), std::string::npos) << "the name in use is kept";
        std::string e = FileText(err);
        EXPECT_EQ(e.find('\x1b'), std::string::npos) << e;
        EXPECT_EQ(Count(e, "port 0 ("), 1);
        EXPECT_EQ(Count(e, "port 1 ("), 1);
    }
}

// A run that can not start: status 1 and one line on standard error; with
// the journal the line carries its priority.
TEST(Headless, CanNotStartEndsWithOneLine) {
    struct Case { const char* label; const char* make; const char* device; int journal; const char* want; };
    static const Case Cases[] = {
        {"no device",         "", "/dev/cdu-no-such-device", 0, "cdu: ERROR: Can not open COM1 (/dev/cdu-no-such-device). No such file or directory\n"},
        {"no device, journal", "", "/dev/cdu-no-such-device", 1, "<3>cdu: ERROR: Can not open COM1 (/dev/cdu-no-such-device)."},
        {"damaged settings",  "0123456789", nullptr, 0, "is damaged: 10 bytes, not 636"},
    };
    std::string dir = TestTempDir("headless-start");
    ASSERT_NE(dir, "");
    int k = 0;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        std::string settings = dir + "/s" + std::to_string(k) + ".DEF", err = dir + "/err" + std::to_string(k++);
        if (*c.make) {
            FILE* f = fopen(settings.c_str(), "wb");
            fputs(c.make, f);
            fclose(f);
        }
        std::vector<std::string> args = {BinaryDir + "/cdu", "--headless", "--simulate", "--settings=" + settings};
        if (c.device) args.push_back(std::string("--com1=") + c.device);
        pid_t pid = Start(args, err, c.journal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::string e = FileText(err);
        EXPECT_EQ(Count(e, "\n"), 1) << e;
        EXPECT_NE(e.find(c.want), std::string::npos) << e;
        if (*c.make) {
            EXPECT_EQ(FileText(settings), c.make) << "left as it was";
        }
    }
}

}  // namespace
