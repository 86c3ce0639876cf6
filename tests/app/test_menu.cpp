// The main menu: the items built for each menu state and unit type, the
// key table, and the selection of the Navigator and Reference Station.
#include <gtest/gtest.h>
#include "app/menu.h"
#include "app/settings.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "tui/keys.h"
#include "platform/keyboard.h"
#include <string.h>
#include <string>
#include <vector>

namespace {

// A null text counts as empty, and padding spaces are cut from both ends so that the expected
// lists can hold the bare words.
std::string Trimmed(const char* t) {
    std::string s = t ? t : "";
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

// The filled slots as "slot:text".
std::vector<std::string> Items() {
    std::vector<std::string> out;
    // A negative Action marks an empty slot. The slot number stays in the result, so a test also
    // notices an item that moved.
    for (int s = 0; s < MENU_SLOTS; s++)
        if (MenuSlots[s].Action >= 0) out.push_back(std::to_string(s) + ":" + Trimmed(MenuSlots[s].Text));
    return out;
}

struct MenuTest : testing::Test {
    // Only ImMode is put back afterwards. MenuState, UnitState and PortInUse keep what a test
    // wrote, so a test must not count on their initial values.
    void SetUp() override {
        saved = ImMode;
        CurrentPort = 0;
        memset(LastOperatingMode, 0, sizeof LastOperatingMode);
    }
    void TearDown() override { ImMode = saved; }
    int16_t saved;
};

TEST_F(MenuTest, ImTopLevelShowsItsItemsInBothColumns) {
    // The state and the unit type must be set before BuildMenu, which picks the items from them.
    MenuState = MENU_IM_TOP;
    UnitState[0].UnitType = 0x07;
    BuildMenu();
    // The left column starts at slot 0 and the right one at slot 17; the numbers left out are
    // empty slots.
    std::vector<std::string> want = {
        "0:Navigator CDU", "1:Reference Station CDU", "2:Truth Position", "3:Statistics/Logging",
        "4:Automatic User Warning", "5:Reference Station Modem", "6:Plot Scale", "7:Nav Plot",
        "17:PC Setup", "30:About", "32:Dos Shell", "33:Exit"};
    EXPECT_EQ(Items(), want);
}

TEST_F(MenuTest, UnitTypeDecidesTheUnitItems) {
    // Each count is written as two parts. The second is the same for menus of one kind (14 for the
    // CDU, 11 for the two IM menus), while the first varies with the unit: 17 + 14 = 31 items
    // before identification, 11 + 14 = 25 for type 0x01.
    struct { const char* label; int16_t state; uint16_t type; size_t count; const char* first; const char* last; } cases[] = {
        {"CDU before identification", MENU_CDU, 0x37, 17 + 14, "0:Initialization", "33:Exit"},
        {"CDU with a 2600",           MENU_CDU, 0x01, 11 + 14, "0:Initialization", "33:Exit"},
        {"IM Navigator 7512",         MENU_NAVIGATOR, 0x04, 12 + 11, "0:Initialization", "33:Exit"},
        {"IM Reference 7412",         MENU_REFERENCE, 0x10, 9 + 11, "0:Initialization", "33:Exit"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        MenuState = c.state;
        // Even the Reference Station's type goes into entry 0, because CurrentPort stays 0 here.
        UnitState[0].UnitType = c.type;
        BuildMenu();
        std::vector<std::string> items = Items();
        EXPECT_EQ(items.size(), c.count);
        EXPECT_EQ(items.front(), c.first);
        EXPECT_EQ(items.back(), c.last);
    }
    // The loop ended on the Reference Station menu, so the CDU menu is built again before its
    // items are searched by name.
    MenuState = MENU_CDU;
    UnitState[0].UnitType = 0x01;
    BuildMenu();
    for (const std::string& item : Items()) {
        EXPECT_EQ(item.find("Self Survey"), std::string::npos);
        EXPECT_EQ(item.find("Ref Station Control"), std::string::npos);
    }
}

TEST_F(MenuTest, KeysMoveTheSelection) {
    MenuState = MENU_IM_TOP;
    UnitState[0].UnitType = 0x07;
    BuildMenu();
    // The remembered selection differs from the other rows' results, so a 2 can only come from the
    // letter that no item starts with.
    MenuSelection[MENU_IM_TOP] = 2;
    // The filled slots are 0 to 7, 17, 30, 32 and 33. Right from 3 aims at 20, which is empty, and
    // moves on to 30. 'n' from 17 finds nothing up to 33 and wraps to "Navigator CDU" in slot 0.
    struct { const char* label; int key; int from; int want; } cases[] = {
        {"down",                 KEY_DOWN, 0, 1},
        {"down past the left column's items", KEY_DOWN, 7, 0},
        {"up skips empty slots", KEY_UP, 17, 7},
        {"up wraps",             KEY_UP, 0, 33},
        {"home",                 KEY_HOME, 30, 0},
        {"end",                  KEY_END, 3, 33},
        {"right",                KEY_RIGHT, 0, 17},
        {"right to an empty slot moves on", KEY_RIGHT, 3, 30},
        {"left",                 KEY_LEFT, 33, 0},
        {"tab to the other column", KEY_TAB, 0, 17},
        {"tab from the last",    KEY_TAB, 33, 0},
        {"shift-tab",            KEY_SHIFT_TAB, 17, 0},
        {"letter",               'r', 0, 1},
        {"letter, upper-cased, wraps", 'n', 17, 0},
        {"letter nobody has keeps the remembered", 'q', 5, 2},
        {"esc at the top level", KEY_ESC, 3, 33},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MenuKey(c.key, c.from), c.want);
    }
}

TEST_F(MenuTest, EscInASubMenuReturnsToTheTopLevel) {
    MenuState = MENU_NAVIGATOR;
    CurrentPort = 0;
    BuildMenu();
    MenuKey(KEY_ESC, 0);
    EXPECT_EQ(MenuState, MENU_IM_TOP);
    EXPECT_EQ(CurrentPort, 0);
}

// The title bar names the addressed unit: selecting the other unit, and
// going back to the top level, redraw it with the new CurrentPort.
std::vector<int> TitlePorts;
// The port is read at the moment of the redraw, so a redraw made before CurrentPort changes would
// record the old port.
void RecordTitle() { TitlePorts.push_back(CurrentPort); }

TEST_F(MenuTest, ChangingTheAddressedUnitRedrawsTheTitleBar) {
    // This local hides the fixture's member of the same name, which still holds ImMode for
    // TearDown.
    void (*saved)() = DrawTitleBarHook;
    DrawTitleBarHook = RecordTitle;
    TitlePorts.clear();
    ImMode = 1;
    MenuState = MENU_IM_TOP;
    UnitState[0].UnitType = 0x07;
    PortInUse[1] = 0;
    BuildMenu();
    // The port is marked as not in use, so selecting it shows a warning that waits for a key. The
    // key must be queued before MenuKey is called.
    PlatKeyQueuePush(' ');
    MenuKey(KEY_ENTER, 1);          // Reference Station CDU
    MenuKey(KEY_ESC, 0);            // back to the top level: the Navigator
    PortInUse[0] = 0;
    BuildMenu();
    PlatKeyQueuePush(' ');
    MenuKey(KEY_ENTER, 0);          // Navigator CDU: already addressed
    DrawTitleBarHook = saved;
    // The 1 comes from selecting the Reference Station and the 0 from Esc. The last Enter leaves
    // CurrentPort at 0 and must add no entry.
    EXPECT_EQ(TitlePorts, (std::vector<int>{1, 0}));
    CurrentPort = 0;
}

// The top window's layout follows the addressed unit: the Reference Station
// window also for the Reference Station port whose unit has not answered.
TEST_F(MenuTest, TheWantedLayoutFollowsTheAddressedUnit) {
    struct Case { const char* label; int port; uint16_t type; int lastMode, want; };
    // A wanted 0 is the Reference Station layout, 1 the Navigator's. Port 0 also gets 0 when its
    // unit last worked as a Reference Station, and port 1 gets 0 even with a last mode of 0.
    static const Case Cases[] = {
        {"Navigator", 0, UT_2612, 0, 1},
        {"no unit known yet (CDU)", 0, UT_ALL, -1, 1},
        {"7512 working as Reference Station", 0, UT_7512REF, 1, 0},
        {"Reference Station port, no answer yet", 1, UT_ANY_REF, 0, 0},
        {"Reference Station identified", 1, UT_7412, 1, 0},
    };
    for (const Case& c : Cases) {
        CurrentPort = (int16_t)c.port;
        // The unit type is shared with the other tests, so each row puts it back.
        uint16_t savedType = UnitState[c.port].UnitType;
        UnitState[c.port].UnitType = c.type;
        LastOperatingMode[c.port] = (int16_t)c.lastMode;
        EXPECT_EQ(MenuWantedLayout(), c.want) << c.label;
        UnitState[c.port].UnitType = savedType;
    }
    CurrentPort = 0;
    memset(LastOperatingMode, 0, sizeof LastOperatingMode);
}

TEST_F(MenuTest, SelectingAPortWithoutAUnitWarnsAndStillChangesState) {
    MenuState = MENU_IM_TOP;
    UnitState[0].UnitType = 0x07;
    PortInUse[1] = 0;
    BuildMenu();
    PlatKeyQueuePush(' ');
    MenuKey(KEY_ENTER, 1);   // Reference Station CDU
    // The warning does not cancel the selection: menu state and port change as if the unit were
    // there.
    EXPECT_EQ(MenuState, MENU_REFERENCE);
    EXPECT_EQ(CurrentPort, 1);
    CurrentPort = 0;
}

}  // namespace
