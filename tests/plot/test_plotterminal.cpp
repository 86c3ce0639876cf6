// The plot in a real terminal (a pseudo-terminal): braille dots under the
// panel text in a UTF-8 locale; without UTF-8 no dots at all, and a notice
// on the plot screen that says why.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/console.h"
#include "plot/plot.h"
#include "plot_fixture.h"
#include "ptyterm.h"
#include "tui/screen.h"
#include "tui_harness.h"

namespace {

struct PlotTerminalTest : PlotTest {
    PtyTerm pty;
    void Start(const char* locale) {
        ASSERT_TRUE(PtyOpen(&pty, CON_ROWS, CON_COLS));
        ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr);
        ASSERT_EQ(ConStartOnTerminal(pty.slave, pty.slave, "xterm-256color"), 1);
        PtyRead(&pty);
    }
    void TearDown() override {
        ConStop();
        ConStart(CON_BACKEND_HEADLESS);
        setlocale(LC_CTYPE, "C");
        PtyClose(&pty);
        PlotTest::TearDown();
    }
    std::string Shown() {
        ConFlush(1);
        return PtyRead(&pty);
    }
};

// Any braille pattern: U+2800..U+28FF is E2 A0..A3 xx in UTF-8.
bool HasBraille(const std::string& s) {
    for (size_t i = 0; i + 1 < s.size(); i++)
        if ((unsigned char)s[i] == 0xE2 && ((unsigned char)s[i + 1] & 0xFC) == 0xA0) return true;
    return false;
}

TEST_F(PlotTerminalTest, BrailleInAUtf8Terminal) {
    Start("C.UTF-8");
    Point(15, 0);
    ASSERT_EQ(ShowPlot(), 1);
    std::string out = Shown();
    EXPECT_TRUE(HasBraille(out));
    EXPECT_NE(out.find("Scale = Meter"), std::string::npos);
    EXPECT_EQ(out.find("can not show the plot"), std::string::npos);
}

TEST_F(PlotTerminalTest, ANoticeInsteadOfDotsWithoutUtf8) {
    Start("C");
    Point(15, 0);
    ASSERT_EQ(ShowPlot(), 1);
    EXPECT_EQ(ConGraphicsShown(), 0);
    std::string out = Shown();
    EXPECT_FALSE(HasBraille(out));
    EXPECT_NE(out.find("This terminal can not show the plot:"), std::string::npos) << out;
    EXPECT_NE(out.find("Start the program in a UTF-8 locale to see it."), std::string::npos);
    EXPECT_NE(out.find("Scale = Meter"), std::string::npos);
    EXPECT_EQ(out.find("\033(0a"), std::string::npos) << "no shade characters for dots";
    // The track is still kept and drawn into the frame (for the PNG).
    EXPECT_EQ(GfxPixelAt(ScreenX(112), ScreenY(0)), ColourScheme[SLOT_DATA].Text & 15);
}

}  // namespace
