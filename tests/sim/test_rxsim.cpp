// The rxsim program as a user meets it: help and version, bad arguments,
// and the pseudo-terminal it prints and serves.
#include <gtest/gtest.h>
#include "simtest.h"
#include "tempdir.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

const std::string Rxsim = std::string(CDU_BINARY_DIR) + "/rxsim";

TEST(Rxsim, ArgumentsHelpAndVersion) {
    struct Case { const char* args; int status; const char* outStart; const char* errStart; };
    static const Case Cases[] = {
        {"--version",           0, "rxsim 3.",              ""},
        {"-V",                  0, "rxsim 3.",              ""},
        {"--help",              0, "Usage: rxsim [OPTIONS]", ""},
        {"-h",                  0, "Usage: rxsim [OPTIONS]", ""},
        {"--colour",            2, "", "rxsim: unknown argument '--colour'\nUsage: rxsim"},
        {"--tcp=0",             2, "", "rxsim: bad port in '--tcp=0'\nUsage: rxsim"},
        {"--product=9999",      2, "", "rxsim: unknown product"},
    };
    std::string dir = TestTempDir("rxsim");
    std::string out = dir + "/out", err = dir + "/err";
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.args);
        int status = system((Rxsim + " " + c.args + " </dev/null >" + out + " 2>" + err).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        std::string o = FileText(out), e = FileText(err);
        EXPECT_EQ(o.rfind(c.outStart, 0), 0u) << o;
        EXPECT_EQ(e.rfind(c.errStart, 0), 0u) << e;
        if (c.status == 2) {
            EXPECT_NE(e.find("Usage: rxsim"), std::string::npos) << e;
            EXPECT_TRUE(o.empty()) << o;
        }
    }
    std::string help = (system((Rxsim + " --help >" + out).c_str()), FileText(out));
    EXPECT_NE(help.find("prints its name"), std::string::npos);
    size_t from = 0;
    while (from < help.size()) {
        size_t end = help.find('\n', from);
        EXPECT_LE(end - from, 79u) << help.substr(from, end - from);
        from = end + 1;
    }
}

// Starts rxsim with the arguments; gives the pseudo-terminal it printed
// ("" when it printed none) and its process in *pid.
std::string StartRxsim(const std::vector<const char*>& args, pid_t* pid) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "";
    *pid = fork();
    if (*pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv = {(char*)"rxsim"};
        for (const char* a : args) argv.push_back((char*)a);
        argv.push_back(nullptr);
        execv(Rxsim.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string line;
    char ch;
    struct pollfd p = {pipeFds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0 && read(pipeFds[0], &ch, 1) == 1) line += ch;
    close(pipeFds[0]);
    EXPECT_EQ(line.rfind("rxsim: 2612 on /dev/", 0), 0u) << line;
    if (line.rfind("rxsim: 2612 on ", 0) != 0 || line.back() != '\n') return "";
    return line.substr(strlen("rxsim: 2612 on "), line.size() - strlen("rxsim: 2612 on ") - 1);
}

void StopRxsim(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Sends text on fd and gives what comes back until want is seen or for
// seconds at most.
std::string Exchange(int fd, const char* text, const char* want, int seconds) {
    EXPECT_EQ(write(fd, text, strlen(text)), (ssize_t)strlen(text));
    std::string answer;
    struct pollfd q = {fd, POLLIN, 0};
    char buf[256];
    for (int waited = 0; answer.find(want) == std::string::npos && waited < seconds * 1000; waited += 50) {
        if (poll(&q, 1, 50) <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        answer.append(buf, n);
    }
    return answer;
}

const char QUERY[] = "$CDGPQ,035*5B\r\n";

// rxsim prints the pseudo-terminal it serves, which is a tty that answers a
// query, and ends in order on SIGTERM.
TEST(Rxsim, PrintsAndServesItsPseudoTerminal) {
    pid_t pid;
    std::string path = StartRxsim({}, &pid);
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0) {
        EXPECT_TRUE(isatty(fd));
        std::string answer = Exchange(fd, QUERY, "$PXKRG,035,", 3);
        EXPECT_NE(answer.find("$PXKRG,035,"), std::string::npos) << answer;
        close(fd);
    }
    StopRxsim(pid);
}

// The rate the program sets on its side of the pseudo-terminal is the PC's:
// at another rate than the unit's, what the unit sends comes garbled and
// the unit makes nothing of the query. --record keeps both directions, a
// line each with its time, as they passed on the line.
TEST(Rxsim, AWrongRateOnThePseudoTerminalGarblesAndTheRecordShowsIt) {
    std::string record = TestTempDir("rxsim") + "/line.txt";
    std::string option = "--record=" + record;
    pid_t pid;
    std::string path = StartRxsim({option.c_str()}, &pid);
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << path;
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), (speed_t)B9600) << "the line starts at the unit's rate";
    EXPECT_NE(Exchange(fd, QUERY, "$PXKRG,035,", 3).find("$PXKRG,035,"), std::string::npos);
    std::string positions = Framed("PXKRG,007,023,,1,,1,,,");   // a position every second
    EXPECT_NE(Exchange(fd, positions.c_str(), "$PXKRG,101,", 3).find("$PXKRG,101,007,0"), std::string::npos);
    cfsetspeed(&t, B4800);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    usleep(200000);   // rxsim looks at the line's rate every 20 ms
    std::string garbled = Exchange(fd, QUERY, "$PXKRG,035,", 2);
    EXPECT_FALSE(garbled.empty()) << "the positions, garbled";
    EXPECT_EQ(garbled.find("$PXKRG"), std::string::npos) << garbled;
    cfsetspeed(&t, B9600);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    usleep(200000);
    EXPECT_NE(Exchange(fd, QUERY, "$PXKRG,035,", 3).find("$PXKRG,035,"), std::string::npos) << "the PC's rate again";
    close(fd);
    StopRxsim(pid);

    std::string text = FileText(record);
    std::vector<std::string> pc, unit;
    double last = 0;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(from, end - from);
        from = end + 1;
        double when = atof(line.c_str());
        EXPECT_GE(when, last) << line;
        last = when;
        ASSERT_GT(line.size(), 16u) << line;
        std::string sender = line.substr(11, 4), rest = line.substr(16);
        if (sender == "pc  ") pc.push_back(rest);
        else if (sender == "unit") unit.push_back(rest);
        else ADD_FAILURE() << line;
    }
    std::string query = "$CDGPQ,035*5B", command = positions.substr(0, positions.size() - 2);
    EXPECT_EQ(pc, (std::vector<std::string>{query, command, query, query})) << text;
    int answers = 0, noise = 0;
    for (const std::string& u : unit) {
        answers += u.find("$PXKRG,035,") != std::string::npos;   // garbage has no line end of its own
        noise += u.find("\\x") != std::string::npos;
    }
    EXPECT_EQ(answers, 2) << text;
    EXPECT_GE(noise, 1) << "the garbled answer, as it came: " << text;
}

}  // namespace
