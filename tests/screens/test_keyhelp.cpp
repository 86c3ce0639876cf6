// F1 over the program's own screens: the box lists the keys of the screen
// beneath it, the keys that work anywhere and how to quit; the key that
// closes it does nothing else, and the screen beneath comes back as it was.
#include <gtest/gtest.h>

#include <string>

#include "app/cycle.h"
#include "app/menu.h"
#include "logging/logging.h"
#include "platform/console.h"
#include "receiver/state.h"
#include "receiver_harness.h"
#include "screens/channels.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace {

int MenuBeneath(int16_t) {
    BuildMenu();
    DrawMenu();
    while (WaitKey() != KEY_ESC) {}
    return 0;
}
int FormBeneath(int16_t) { return CduLoggingScreen(0); }
int DataViewBeneath(int16_t) {
    DataView(0, 0, 0, 1);
    return 0;
}
int BoxBeneath(int16_t) {
    ErrorBox("a box beneath");
    return 0;
}

struct HelpCase {
    const char* label;
    int (*screen)(int16_t);
    const char* heading;
    const char* line;       // a line of the screen's own keys
    int beeps;              // the screen's own (an error box beeps twice)
};
const HelpCase HelpCases[] = {
    {"main menu",      MenuBeneath,     "In the menu",      "A letter or digit   the next item that starts with it", 0},
    {"a form",         FormBeneath,     "In a form",        "Space, +, -, letter step through a field's choices", 0},
    {"data view",      DataViewBeneath, "In the data view", "H                   hex dump or text", 0},
    {"channel status", ChannelStatus,   "On this screen",   "Esc                 leave the screen", 0},
    {"an error box",   BoxBeneath,      "In a box",         "a waiting box: Esc quits, Up goes on", 2},
};

class KeyHelpTest : public ReceiverTest {};

TEST_F(KeyHelpTest, F1ListsTheKeysOfTheScreenBeneathAndGivesItBack) {
    for (const HelpCase& c : HelpCases) {
        SCOPED_TRACE(c.label);
        Keys.clear();
        BeepCount = 0;
        CurrentScreen = SCR_MAIN_MENU;
        TopWindowLayout = TOP_NAVIGATOR;
        KeyTopic = KEYS_SCREEN;
        PressKeyAt(timenow + 1.0, KEY_F1);
        PressKeyAt(timenow + 2.0, 'x');            // closes the box, and only that
        PressKeyAt(timenow + 3.0, KEY_ESC);        // leaves the screen beneath
        for (int i = 1; i <= 3; i++) PressKeyAt(timenow + 3.0 + 30.0 * i, KEY_ESC);
        c.screen(0);
        ASSERT_TRUE(Keys[2].done);
        const std::string& shown = Keys[1].screen;
        EXPECT_TRUE(ScreenHas(shown, " Keys ")) << shown;
        EXPECT_TRUE(ScreenHas(shown, c.heading)) << shown;
        EXPECT_TRUE(ScreenHas(shown, c.line)) << shown;
        for (const char* anywhere : {"F1        this list", "F3        link status", "F5, F6    CDU and raw data views",
                                     "To quit: Esc back to the main menu, then Exit; Ctrl-C quits at once."})
            EXPECT_TRUE(ScreenHas(shown, anywhere)) << anywhere;
        EXPECT_EQ(Keys[2].screen, Keys[0].screen) << "the screen beneath as it was";
        EXPECT_EQ(BeepCount, c.beeps) << "the key that closes the box does nothing else";
        EXPECT_EQ(SaveStackDepth(), 0);
    }
}

}  // namespace
