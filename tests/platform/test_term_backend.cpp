// The terminal back end drawing into a pseudo-terminal: only changed cells
// are sent, code page 437 becomes UTF-8 or line drawing, VGA colours become
// the terminal's, pixels become braille, keys come back as system codes.
#include <gtest/gtest.h>
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/idle.h"
#include "platform/clock.h"
#include <csignal>
#include "platform/signals.h"
#include "ptyterm.h"
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What a terminal would show of the output: escape sequences removed.
std::string Visible(const std::string& out) {
    std::string text;
    for (size_t i = 0; i < out.size(); i++) {
        if (out[i] != '\033') {
            // The cast keeps UTF-8 bytes from 0x80 up, which would compare as negative where char
            // is signed; control bytes are dropped.
            if ((unsigned char)out[i] >= ' ') text += out[i];
            continue;
        }
        if (++i >= out.size()) break;
        if (out[i] == '[') {
            // Parameters run up to a final byte in 0x40..0x7E. In "\033[3;4HZ" the loop stops on
            // H, and the for loop then steps on to Z.
            while (++i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) {}
        } else if (out[i] == '(' || out[i] == ')') {
            // A character set choice has one more byte: without this step the 0 of "\033(0" would
            // count as text.
            i++;
        }
    }
    return text;
}

class Terminal : public testing::Test {
protected:
    PtyTerm pty;
    // A failed ASSERT returns from Start only, but googletest then skips the test body and still
    // runs TearDown.
    void Start(const char* locale, int rows = 25, int cols = 80) {
        ASSERT_TRUE(PtyOpen(&pty, rows, cols));
        ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr);
        ASSERT_EQ(ConStartOnTerminal(pty.slave, pty.slave, "xterm-256color"), 1);
        ASSERT_EQ(ConBackend(), CON_BACKEND_TERMINAL);
        // Reading it away here leaves only a test's own output for the reads that follow.
        PtyRead(&pty);   // the first full paint
    }
    void SetUp() override { Start("C.UTF-8"); }
    void TearDown() override {
        // The console lets go of the slave before the pair is closed, and goes back to headless
        // for the tests after this one.
        ConStop();
        ConStart(CON_BACKEND_HEADLESS);
        setlocale(LC_CTYPE, "C");
        PtyClose(&pty);
    }
    std::string Draw(int row, int col, const char* text) {
        ConSetCursor(row, col);
        ConWrite(text);
        // The flush is forced, since an unforced one may hold the text back until the next frame.
        ConFlush(1);
        return PtyRead(&pty);
    }
    std::vector<int> Keys(const std::string& typed) {
        PtyType(&pty, typed);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function returning a vector.
        EXPECT_TRUE(PtyInputReady(PlatKeyFd()));
        std::vector<int> codes;
        for (int code; (code = PlatKeyPoll()) != 0;) codes.push_back(code);
        return codes;
    }
};

TEST_F(Terminal, OnlyChangedCellsAreSent) {
    ConCursorVisible(0);
    std::string first = Draw(3, 1, "ABCDEFGH");
    EXPECT_NE(first.find("ABCDEFGH"), std::string::npos);
    // Columns count from 1, so Z replaces the D and the row becomes ABCZEFGH, the text that the
    // last check writes again.
    std::string second = Draw(3, 4, "Z");
    EXPECT_EQ(Visible(second), "Z") << second;
    // The limit leaves room for cursor and colour sequences around the one character, but not for
    // a repaint.
    EXPECT_LT(second.size(), 64u) << second;
    ConFlush(1);
    EXPECT_EQ(PtyRead(&pty, 50), "");
    // Rewriting the same text sends nothing either.
    EXPECT_EQ(Draw(3, 1, "ABCZEFGH"), "");
}

TEST_F(Terminal, UnforcedFlushWaitsForTheNextFrame) {
    auto start = std::chrono::steady_clock::now();
    ConSetCursor(1, 1);
    ConWrite("A");
    ConFlush(1);
    ConWrite("B");
    ConFlush(0);
    auto elapsed = std::chrono::steady_clock::now() - start;
    std::string first = Visible(PtyRead(&pty));
    // On a slow machine the next frame may already be due at the unforced flush, and B may then
    // rightly come with A. The check counts only when both flushes surely fell within one frame.
    if (elapsed < std::chrono::milliseconds(10)) {
        EXPECT_EQ(first, "A");
    }
    ConFlush(0);
    // Whichever flush sent B, it must arrive exactly once and after A.
    EXPECT_EQ(first + Visible(PtyRead(&pty)), "AB");
}

TEST_F(Terminal, BoxCharactersBecomeUtf8) {
    struct { const char* cp437; const char* utf8; } cases[] = {
        {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
        {"\xDA\xC4\xBF\xB3", "\u250C\u2500\u2510\u2502"},
        {"\xB0\xB1\xDB", "\u2591\u2592\u2588"},
        {"12\xF8", "12\u00B0"},
        {"\x01\x1A", "\u263A\u2192"},
    };
    int row = 5;
    for (auto& c : cases) {
        // Each case gets a fresh row, so no cell already holds the wanted character and is left
        // out of the output.
        std::string out = Draw(row++, 10, c.cp437);
        EXPECT_NE(out.find(c.utf8), std::string::npos) << c.utf8 << " in " << out;
    }
}

TEST_F(Terminal, VgaColoursBecomeTerminalColours) {
    // VGA counts blue as 1 and red as 4, the terminal the other way round: VGA 4 gives 30 + 1 =
    // 31, and 12 = 8 + 4 gives the bright 90 + 1 = 91. Cyan 3 becomes 6, hence 46 as a background.
    // In 31 = 16 + 15 the 16 is the blink bit, sent as attribute 5.
    struct { const char* label; short fg; long bg; const char* want; } cases[] = {
        {"VGA 1 is blue",            1, 0, "\033[34m"},
        {"VGA 4 is red",             4, 0, "\033[31m"},
        {"VGA 12 is bright red",     12, 0, "\033[91m"},
        {"VGA 3 background is cyan", 15, 3, "\033[46m"},
        {"VGA 6 is the yellow one",  6, 0, "\033[33m"},
        {"blink",                    31, 1, "\033[0;5m"},
    };
    int row = 10;
    for (auto& c : cases) {
        ConSetTextColour(c.fg);
        ConSetBackground(c.bg);
        std::string out = Draw(row++, 1, "colour");
        EXPECT_NE(out.find(c.want), std::string::npos) << c.label << ": " << out;
    }
}

TEST_F(Terminal, PixelsShowAsBrailleUnderGraphicsText) {
    ConSetVideoMode(VIDEO_MAX_RESOLUTION);
    GfxSetColour(15);
    GfxPixel(0, 0);             // top-left dot of cell (1, 1)
    // A cell covers 640 / 80 = 8 by 480 / 25 = 19.2 pixels and shows 2 x 4 braille dots, so x = 15
    // is in the right half of column 2, and y = 477 in the lowest quarter of row 25.
    GfxPixel(15, 477);          // bottom-right dot of cell (25, 2)
    std::string out = Draw(1, 3, "N");
    // Braille characters are U+2800 plus one bit per dot: 0x01 is the top-left dot, 0x80 the
    // bottom-right one.
    EXPECT_NE(out.find("\u2801"), std::string::npos) << out;
    EXPECT_NE(out.find("\u2880"), std::string::npos) << out;
    EXPECT_NE(out.find('N'), std::string::npos) << out;
}

TEST_F(Terminal, KeysComeAsSystemCodes) {
    // Keys without a character come as negative scan codes. The Esc byte is ambiguous: alone it is
    // 27, before x it makes Alt-X, and before a it stays a key of its own followed by 'a'. The two
    // UTF-8 bytes of the degree sign must join into the single code page 437 code 0xF8.
    struct { const char* label; const char* typed; std::vector<int> want; } cases[] = {
        {"arrows",        "\033OA\033OB\033OD\033OC", {-72, -80, -75, -77}},
        {"editing keys",  "\033[2~\033[3~\033[5~\033[6~\033OH\033OF", {-82, -83, -73, -81, -71, -79}},
        {"function keys", "\033OP\033[15~\033[21~", {-59, -63, -68}},
        {"Shift-Tab",     "\033[Z", {-15}},
        {"Alt-X",         "\033x", {-45}},
        {"lone Esc",      "\033", {27}},
        {"Esc then key",  "\033a", {27, 'a'}},
        {"characters",    "a\r\t\177", {'a', 13, 9, 8}},
        {"UTF-8 degree",  "\u00B0", {0xF8}},
    };
    for (auto& c : cases) EXPECT_EQ(Keys(c.typed), c.want) << c.label;
}

TEST_F(Terminal, AWaitingKeyIsKeptForThePoll) {
    EXPECT_EQ(PlatKeyWaiting(), 0);
    PtyType(&pty, "\033OA");
    ASSERT_TRUE(PtyInputReady(PlatKeyFd()));
    // Asking must not use up the key, and the three bytes of the arrow count as one key: after a
    // single poll nothing is waiting.
    EXPECT_EQ(PlatKeyWaiting(), 1);
    EXPECT_EQ(PlatKeyPoll(), -72);
    EXPECT_EQ(PlatKeyWaiting(), 0);
}

TEST_F(Terminal, TypedAheadKeysDoNotSitOutTheIdleSleep) {
    PtyType(&pty, "abc");
    ASSERT_TRUE(PtyInputReady(PlatKeyFd()));
    // This poll may take all three bytes off the descriptor, so an idle wait that watched only the
    // descriptor could sleep although 'b' is there.
    EXPECT_EQ(PlatKeyPoll(), 'a');
    PlatClockManual(1);
    // The manual clock starts at 0, so the later PlatMillis() is the time that the two waits
    // added.
    PlatClockSet(0);
    PlatIdleWait(1000);
    PlatIdleWait(1000);
    int64_t slept = PlatMillis();
    PlatClockManual(0);
    EXPECT_LE(slept, 20) << "two idle waits with 'b' waiting";
    EXPECT_EQ(PlatKeyPoll(), 'b');
    EXPECT_EQ(PlatKeyPoll(), 'c');
}

TEST_F(Terminal, QueuedKeysComeFirst) {
    PlatKeyQueuePush('q');
    EXPECT_EQ(Keys("a"), (std::vector<int>{'q', 'a'}));
}

TEST_F(Terminal, CtrlCAsksForTheOrderlyExit) {
    PlatClearExitRequest();
    // Byte 3 gives no key code; it only sets the exit request, and the b typed after it still
    // arrives.
    EXPECT_EQ(Keys("\003b"), std::vector<int>{'b'});
    EXPECT_EQ(PlatExitRequested(), 1);
    PlatClearExitRequest();
}

TEST_F(Terminal, AClosedTerminalAsksForTheExitAndIsNotPolled) {
    PlatClearExitRequest();
    close(pty.master);
    // The number may be reused once closed, so the fixture must not keep it for TearDown.
    pty.master = -1;
    EXPECT_EQ(PlatKeyPoll(), 0);
    EXPECT_EQ(PlatExitRequested(), 1);
    // A hung-up descriptor keeps reporting that it is ready, so a wait on it would return at once
    // each time.
    EXPECT_EQ(PlatKeyFd(), -1);
    EXPECT_EQ(PlatKeyPoll(), 0);
    ConSetCursor(1, 1);
    ConWrite("still running");
    // Writing to a terminal whose other end is gone fails; the test only has to get past this
    // call.
    ConFlush(1);
    PlatClearExitRequest();
}

TEST_F(Terminal, CtrlLRepaintsEverything) {
    Draw(2, 1, "Navigator");
    // Octal 014 is 12, Ctrl-L: the program still receives the key besides the repaint.
    EXPECT_EQ(Keys("\014"), std::vector<int>{12});
    EXPECT_NE(PtyRead(&pty).find("Navigator"), std::string::npos);
}

TEST_F(Terminal, SmallTerminalShowsANoticeUntilResized) {
    // The console is started again so that it meets the small size at its start, not as a resize.
    ConStop();
    PtyResize(&pty, 20, 60);
    ASSERT_EQ(ConStartOnTerminal(pty.slave, pty.slave, "xterm-256color"), 1);
    std::string out = PtyRead(&pty);
    EXPECT_NE(out.find("Terminal too small"), std::string::npos) << out;
    out = Draw(2, 1, "Navigator");   // the program keeps running
    EXPECT_EQ(out.find("Navigator"), std::string::npos);
    PtyResize(&pty, 25, 80);
    raise(SIGWINCH);                 // what the terminal sends its program
    ConFlush(1);
    // The text was written while only the notice showed and is not written again, so it must come
    // from the console's own cells.
    EXPECT_NE(PtyRead(&pty).find("Navigator"), std::string::npos);
}

TEST_F(Terminal, SuspendGivesTheTerminalBackAndResumeRepaints) {
    Draw(2, 1, "Navigator");
    ConSuspend();
    struct termios t;
    tcgetattr(pty.slave, &t);
    EXPECT_NE(t.c_lflag & ECHO, 0u);
    // This sequence leaves the alternate screen, which brings back what the terminal showed
    // before.
    EXPECT_NE(PtyRead(&pty).find("\033[?1049l"), std::string::npos);
    ConResume();
    tcgetattr(pty.slave, &t);
    EXPECT_EQ(t.c_lflag & ECHO, 0u);
    EXPECT_NE(PtyRead(&pty).find("Navigator"), std::string::npos);
}

// The shell starts on a cleared terminal, after the program's screen was
// left; a suspend alone leaves what the terminal showed before.
TEST_F(Terminal, ClearAfterSuspendClearsTheHandedBackTerminal) {
    Draw(2, 1, "Navigator");
    ConSuspend();
    // Read before the clear, so that the output of the suspend alone can be checked.
    std::string left = PtyRead(&pty);
    EXPECT_EQ(left.find("\033[2J"), std::string::npos) << left;
    ConClearSuspended();
    EXPECT_NE(PtyRead(&pty).find("\033[H\033[2J"), std::string::npos);
    ConResume();
    EXPECT_NE(PtyRead(&pty).find("Navigator"), std::string::npos);
}

TEST_F(Terminal, EmergencyRestorePutsTheTerminalBack) {
    ConEmergencyRestore();
    struct termios t;
    tcgetattr(pty.slave, &t);
    EXPECT_NE(t.c_lflag & (ECHO | ICANON), 0u);
    std::string out = PtyRead(&pty);
    EXPECT_NE(out.find("\033[?1049l"), std::string::npos) << out;
    // The cursor is shown again, as a program that ends while it is hidden would leave the shell
    // without one.
    EXPECT_NE(out.find("\033[?25h"), std::string::npos) << out;
}

TEST_F(Terminal, EightColourTerminalsShowBrightColoursBold) {
    ConStop();
    ASSERT_EQ(ConStartOnTerminal(pty.slave, pty.slave, "xterm"), 1);
    PtyRead(&pty);
    ConSetTextColour(12);
    std::string out = Draw(3, 1, "light red");
    // With eight colours there is no 91 for VGA 12 = 8 + 4, so the 8 becomes bold and the 4 the
    // plain red 31.
    EXPECT_NE(out.find("\033[0;1m"), std::string::npos) << out;
    EXPECT_NE(out.find("\033[31m"), std::string::npos) << out;
    ConSetTextColour(9);
    ConSetBackground(1);
    // Without its bright bit 9 is the same blue as the background 1; the text must still be sent.
    EXPECT_NE(Visible(Draw(4, 1, "light blue on blue")).find("light blue on blue"), std::string::npos);
}

class PlainTerminal : public Terminal {
protected:
    void SetUp() override { Start("C"); }
};

TEST_F(PlainTerminal, LinesFallBackToLineDrawing) {
    std::string out = Draw(4, 1, "\xC9\xCD\xBB\xF8");
    EXPECT_NE(out.find("\033(0"), std::string::npos) << out;   // the line-drawing set
    // In the line-drawing set l, q and k are the top-left corner, the horizontal line and the
    // top-right corner, and f is the degree sign; double lines come out single.
    EXPECT_NE(out.find("lqkf"), std::string::npos) << out;
    EXPECT_EQ(out.find("\xE2"), std::string::npos) << out;     // no UTF-8
}


// A terminal that the program can not use says which capability is missing
// and what to set, and the console stays headless.
TEST(TerminalStart, RefusalNamesTheMissingCapability) {
    struct Case { const char* label; const char* type; const char* env; const char* want; };
    static const Case Cases[] = {
        {"dumb",         "dumb",            nullptr, "no 'cup' capability"},
        {"unknown",      "no-such-term-x1", nullptr, "TERM=no-such-term-x1 is unknown"},
        {"TERM unset",   nullptr,           nullptr, "TERM is not set"},
        {"TERM empty",   nullptr,           "",      "TERM is not set"},
    };
    const char* saved = getenv("TERM");
    // Copied because setenv and unsetenv may invalidate the pointer from getenv; afterwards saved
    // only tells whether TERM was set.
    std::string keep = saved ? saved : "";
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.label);
        PtyTerm pty;
        ASSERT_TRUE(PtyOpen(&pty, 25, 80));
        if (c.env) setenv("TERM", c.env, 1);
        else unsetenv("TERM");
        // Where type is null, the console has only the TERM set above to go by.
        EXPECT_EQ(ConStartOnTerminal(pty.slave, pty.slave, c.type), 0);
        EXPECT_NE(std::string(ConStartError()).find(c.want), std::string::npos) << ConStartError();
        EXPECT_NE(std::string(ConStartError()).find("xterm-256color"), std::string::npos) << "says what to set";
        EXPECT_EQ(ConBackend(), CON_BACKEND_HEADLESS);
        ConStart(CON_BACKEND_HEADLESS);
        PtyClose(&pty);
    }
    if (saved) setenv("TERM", keep.c_str(), 1);
    else unsetenv("TERM");
}

}  // namespace
