// The rxsim program as a user meets it: help and version, bad arguments,
// and the pseudo-terminal it prints and serves.
#include <gtest/gtest.h>
#include "tempdir.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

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

// rxsim prints the pseudo-terminal it serves, which is a tty that answers a
// query, and ends in order on SIGTERM.
TEST(Rxsim, PrintsAndServesItsPseudoTerminal) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(Rxsim.c_str(), "rxsim", (char*)nullptr);
        _exit(127);
    }
    close(pipeFds[1]);
    std::string line;
    char ch;
    struct pollfd p = {pipeFds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0 && read(pipeFds[0], &ch, 1) == 1) line += ch;
    close(pipeFds[0]);
    ASSERT_EQ(line.rfind("rxsim: 2612 on /dev/", 0), 0u) << line;
    std::string path = line.substr(strlen("rxsim: 2612 on "));
    path.pop_back();
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0) {
        EXPECT_TRUE(isatty(fd));
        const char query[] = "$CDGPQ,035*5B\r\n";
        EXPECT_EQ(write(fd, query, sizeof query - 1), (ssize_t)(sizeof query - 1));
        std::string answer;
        struct pollfd q = {fd, POLLIN, 0};
        char buf[256];
        while (answer.find("$PXKRG,035,") == std::string::npos && poll(&q, 1, 3000) > 0) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            answer.append(buf, n);
        }
        EXPECT_NE(answer.find("$PXKRG,035,"), std::string::npos) << answer;
        close(fd);
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
