// The main menu: builds the item slots for the menu state and the addressed
// unit's type, draws the two columns and the status panel labels, and runs
// the key loop that moves the selection and calls the items' actions.
#include "app/menu.h"
#include "app/cycle.h"
#include "app/fatal.h"
#include "app/settings.h"
#include "app/shutdown.h"
#include "platform/console.h"
#include "protocol/Request.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "receiver/topwindow.h"
#include "serial/uart.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include <ctype.h>
#include <stdio.h>
#include <string.h>

// Runs the main menu as an endless loop over 34 slots, 0 to 16 in the left column and 17 to 33 in
// the right. BuildMenu fills them from two tables by the menu state and the addressed unit's type,
// Rebuild fits the top window to that unit and draws them, and WINMENU highlights one and hands
// the key it reads to MenuKey. Enter calls the slot's entry in MenuActions, which may change
// MenuState or CurrentPort. The slots hold only for the state and unit they were built for, so a
// change of either needs a Rebuild before the next key.
int16_t  MenuState;
MenuSlot MenuSlots[MENU_SLOTS];
// The last selected slot of each menu state, indexed by MenuState, so that a menu entered again
// starts on the item it was left on.
int16_t  MenuSelection[4];
static void NothingHook() {}
// SelectReference calls this without a null test, so it must always hold a function.
void (*ModemCallHook)() = NothingHook;

// State bits of the tables: 1 << MenuState.
enum { ST_CDU = 1, ST_NAV = 2, ST_REF = 4, ST_TOP = 8 };

// 0xFFF7 leaves out only the IM top menu, 0x0009 means the CDU and IM top menus, 0x0006 the two
// unit menus. Entries that share slot 17 or 33 have no state bit in common, so neither overwrites
// the other. The two Exit masks cover all four states: slot 33 is filled in each, and the searches
// for an action in MenuKey rely on that to end.
static const FixedMenuItem FixedMenuItems[] = {
    {17, " PC Setup               ", 0x0001, ACT_PC_SETUP,      "Set PC Baud rates, ports, display type, etc."},
    {17, " PC Setup               ", 0x0008, ACT_PC_CDU_SETUP,  "Set PC Baud rates, ports, display type, etc."},
    {19, " Receiver Port Config   ", 0xFFF7, ACT_PORT_CONFIG,   "Set receiver port Baud Rates"},
    {20, " Receiver Port Assign   ", 0xFFF7, ACT_PORT_ASSIGN,   "Set receiver port assignments"},
    {21, " NMEA Message Control   ", 0xFFF7, ACT_NMEA,          "Control NMEA message outputs"},
    {22, " Rcvr Raw Data Control  ", 0xFFF7, ACT_RAW_DATA,      "Define Data Port outputs"},
    {23, " PC Raw Data Logging    ", 0xFFF7, ACT_RAW_LOGGING,   "Log raw data to disc"},
    {24, " View PC Raw Data  <F6> ", 0xFFF7, ACT_VIEW_RAW,      "View data output"},
    {25, " PC CDU Data Logging    ", 0xFFF7, ACT_CDU_LOGGING,   "Log Control port data to disc"},
    {26, " View PC CDU Data  <F5> ", 0xFFF7, ACT_VIEW_CDU,      "View Control port input from receiver"},
    {27, " Modem Control          ", 0xFFF7, ACT_MODEM_CONTROL, "Send ASCII string to PC Control port (Modem)"},
    {30, " About                  ", 0x0009, ACT_ABOUT,         "Display program and device information"},
    {31, " Restart CDU            ", 0xFFF7, ACT_RESTART,       "Re-initialize serial ports, display, and communications"},
    {32, " Dos Shell              ", 0x0009, ACT_DOS_SHELL,     "Open DOS Shell (suspends data logging, etc.)"},
    {33, " Exit                   ", 0x0006, ACT_IM_TOP_LEVEL,  "Return to IM menu"},
    {33, " Exit                   ", 0x0009, ACT_EXIT,          "Exit the CDU program"},
};

// An item shows when both masks match, the first against the unit's type and the second against
// the menu state. It has no slot of its own: table order decides its place among the slots the
// fixed items leave free. A unit type of 0 matches none of them.
static const UnitMenuItem UnitMenuItems[] = {
    {" Navigator CDU          ", 0x37, 0x0008, ACT_SELECT_NAVIGATOR, "Enter Navigator Control and Display functions"},
    {" Reference Station CDU  ", 0x37, 0x0008, ACT_SELECT_REFERENCE, "Enter Reference Station CDU"},
    {" Truth Position         ", 0x37, 0x0008, ACT_TRUTH,          "Enter true navigator antenna position"},
    {" Statistics/Logging     ", 0x37, 0x0008, ACT_STATISTICS,     "Display and log IM statistics to disc"},
    {" Automatic User Warning ", 0x37, 0x0008, ACT_WARNING,        "Enable automatic output of Integrity Monitor status VIA RTCM messages"},
    {" Reference Station Modem", 0x37, 0x0008, ACT_REF_MODEM,      "Setup modem used to call Reference Station"},
    {" Initialization         ", 0x37, 0xFFF7, ACT_INITIALIZATION, "Set position, height or time; Send Almanac file"},
    {" Self Survey            ", 0x06, 0xFFF7, ACT_SELF_SURVEY,    "Control and Display Self-Survey operations"},
    {" Ref Station Control    ", 0x30, 0xFFF7, ACT_REF_CONTROL,    "Define Reference Station parameters (Sat Elevation mask, etc.)"},
    {" Differential Output    ", 0x30, 0xFFF7, ACT_DIFF_OUTPUT,    "Setup Differential Correction outputs"},
    {" Navigation Control     ", 0x07, 0xFFF7, ACT_NAV_CONTROL,    "Define Navigation modes and limits"},
    {" Differential Input     ", 0x07, 0xFFF7, ACT_DIFF_INPUT,     "Define Differential Correction inputs and limits"},
    {" Time Recovery          ", 0x37, 0xFFF7, ACT_TIME_RECOVERY,  "Set Time Recovery parameters"},
    {" RV-30R Setup           ", 0x07, 0xFFF7, ACT_BEACON_RX,      "Beacon Receiver (RV-30R) setup"},
    {" RV-30M Setup           ", 0x30, 0xFFF7, ACT_BEACON_MOD,     "Beacon Modulator (RV-30M) setup"},
    {" Beacon Almanac         ", 0x07, 0xFFF7, ACT_BEACON_ALMANAC, "Display received Beacon Almanac"},
    {" Beacon Almanac Entry   ", 0x30, 0xFFF7, ACT_BEACON_ALMANAC_ENTRY, "Enter Beacon Almanac"},
    {" GPS Channel Status <F2>", 0x37, 0xFFF7, ACT_CHANNEL_STATUS, "Extended GPS Channel Status display"},
    {" RTCM Messages          ", 0x07, 0xFFF7, ACT_RTCM_MESSAGES,  "Display messages received via Differential (RTCM-104) input"},
    {" Send RTCM Message      ", 0x30, 0xFFF7, ACT_SEND_RTCM,      "Send a message to users via RTCM-104 outputs"},
    {" Satellite Health       ", 0x37, 0xFFF7, ACT_SAT_HEALTH,     "View broadcast satellite health; Set health overrides"},
    {" Way Point & Plot setup ", 0x07, 0x0001, ACT_WAY_POINT,      "Define position used for Range/Bearing and plot center"},
    {" Plot Scale             ", 0x37, 0x000A, ACT_PLOT_SCALE,     "Scale used for Nav Plot"},
    {" Nav Plot               ", 0x07, 0x000B, ACT_NAV_PLOT,       "Graphics plot of navigation history"},
};

static const char* const EmptySlotText = "                       ";   // 23 blanks

// A screen whose function is not in this program yet: says so and waits.
static int NotAvailable(int16_t) {
    // Leaving screen 3 keeps CommunicationWatchdog from clearing the status panel and drawing the
    // menu heading over this page.
    CurrentScreen = 6;
    ScreenFrame(" Not Available ");
    SetColour(ColourScheme[SLOT_LABEL]);
    CentreText(14, 40, "This function is not available yet.");
    ShowHelp("Press any key to return to the menu");
    WaitKey();
    return 0;
}

// The addressed unit becomes port's: the title bar names it at once, and the
// top window drops the other unit's values (this unit's reports fill it).
static void AddressUnit(int port) {
    if (CurrentPort == port) return;
    CurrentPort = (int16_t)port;
    // CurrentPort is already the new one here, as MenuWantedLayout reads it. When the layout has
    // to change, the redraw is left to Rebuild, whose SetDisplayMode call redraws the window
    // itself.
    if (TopWindowLayout == MenuWantedLayout()) TopWindowRedrawHook();
    DrawTitleBarHook();
}

static int SelectNavigator(int16_t) {
    AddressUnit(0);
    if (!PortInUse[0]) {
        MsgBox(3, "Warning", "Serial Port not defined for Navigator", "Press any key to continue");
        WaitKey();
        ScrPut();
    } else if (!UnitIdent[0].Identified || UnitState[0].CommLost) {
        EstablishComm(0);
    } else {
        RequestSentence(0, 35);
    }
    // The unit's menu opens even without a port or an answer, so its setup items can still be
    // reached.
    MenuState = MENU_NAVIGATOR;
    return 0;
}

static int SelectReference(int16_t) {
    AddressUnit(1);
    if (PortInUse[1]) {
        // The call comes before the identification: behind a modem, the unit can not answer until
        // there is a carrier.
        if (Settings.ModemMode[1] != 0 && !CarrierDetect(&Ports[1])) ModemCallHook();
        if (!UnitIdent[1].Identified || UnitState[1].CommLost) EstablishComm(1);
        else RequestSentence(1, 35);
    } else {
        MsgBox(3, "Warning", "Serial Port not defined for Reference Station", "Press any key to continue");
        WaitKey();
        ScrPut();
    }
    MenuState = MENU_REFERENCE;
    return 0;
}

static int BackToTopLevel(int16_t) {
    AddressUnit(0);
    MenuState = MENU_IM_TOP;
    return 0;
}

MenuAction MenuActions[ACT_COUNT];

static void InitActions() {
    // Runs at the first BuildMenu. Only null entries get the placeholder and only placeholders get
    // a built-in action, so an action that another part has set before then is kept. Afterwards no
    // entry is null, and MenuKey calls them unchecked.
    static int done;
    if (done) return;
    done = 1;
    for (int a = 0; a < ACT_COUNT; a++)
        if (!MenuActions[a]) MenuActions[a] = NotAvailable;
    if (MenuActions[ACT_SELECT_NAVIGATOR] == NotAvailable) MenuActions[ACT_SELECT_NAVIGATOR] = SelectNavigator;
    if (MenuActions[ACT_SELECT_REFERENCE] == NotAvailable) MenuActions[ACT_SELECT_REFERENCE] = SelectReference;
    if (MenuActions[ACT_IM_TOP_LEVEL] == NotAvailable) MenuActions[ACT_IM_TOP_LEVEL] = BackToTopLevel;
    if (MenuActions[ACT_EXIT] == NotAvailable) MenuActions[ACT_EXIT] = ExitCommand;
    if (MenuActions[ACT_RESTART] == NotAvailable) MenuActions[ACT_RESTART] = RestartCommand;
    if (MenuActions[ACT_DOS_SHELL] == NotAvailable) MenuActions[ACT_DOS_SHELL] = DosShell;
}

// The Reference Station window for a unit that works as one, and for a unit
// that cannot navigate (the Reference Station port before its unit has
// answered): the Navigator window would keep showing the other unit's last
// values, since only the addressed unit's reports are shown.
int MenuWantedLayout() {
    int reference = LastOperatingMode[CurrentPort] == 1 || !(UnitState[CurrentPort].UnitType & UT_ANY_NAV);
    // Gives 0 for the Reference Station window and 1 for the Navigator window, but not the plot's
    // layout 2, so Rebuild switches back to text mode after a plot.
    return reference ? 0 : 1;
}

void BuildMenu() {
    InitActions();
    uint16_t stateBit = (uint16_t)(1u << MenuState);
    for (MenuSlot& s : MenuSlots) s = {0, -1, ""};
    // Fixed items go in first, because the unit items below take whatever slots are still empty.
    for (const FixedMenuItem& f : FixedMenuItems)
        if (f.States & stateBit) MenuSlots[f.Slot] = {f.Text, f.Action, f.Help};
    int s = 0, overflowed = 0;
    uint16_t type = UnitState[CurrentPort].UnitType;
    for (const UnitMenuItem& u : UnitMenuItems) {
        if (!(u.UnitTypes & type) || !(u.States & stateBit)) continue;
        // After the search has passed slot 33 once, the remaining items
        // overwrite from slot 0 on.
        if (!overflowed) {
            // The search goes on from the last slot filled. For unit type 4 in menu state 0,
            // twelve items match and take slots 0 to 11; a longer list would go on to 16 and then
            // to the gaps at 18, 28 and 29.
            while (MenuSlots[s].Action >= 0) {
                if (++s > 33) {
                    FatalError("Too many menu entries in WINMENU");
                    s = 0;
                    overflowed = 1;
                    break;
                }
            }
        }
        MenuSlots[s] = {u.Text, u.Action, u.Help};
        if (overflowed) s = s == 33 ? 0 : s + 1;
    }
}

static int SlotRow(int s) { return s % MENU_COLUMN_SLOTS + 7; }
// The item texts are 24 characters wide and fill columns 2 to 25 and 27 to 50, between the frame
// and the dividers at 26 and 51.
static int SlotCol(int s) { return s < MENU_COLUMN_SLOTS ? 2 : 27; }

static void DrawSlot(int s, int slot) {
    SetColour(ColourScheme[slot]);
    ConSetCursor(SlotRow(s), SlotCol(s));
    ConWrite(MenuSlots[s].Action >= 0 ? MenuSlots[s].Text : EmptySlotText);
}

void DrawMenuHeading() {
    char title[40];
    const UnitIdentRec* id = &UnitIdent[CurrentPort];
    uint16_t type = UnitState[CurrentPort].UnitType;
    snprintf(title, sizeof title, " %s%s %s", id->Product, id->Option,
             (type & 4) ? "NAV " : (type & 32) ? "REF " : "");
    // The frame under a shorter heading than the last one.
    SetColour(ColourScheme[SLOT_FRAME]);
    ConSetCursor(6, 52);
    // Stops at column 79, so that the frame's corner at 80 stays.
    for (int c = 52; c < 80; c++) ConWriteN("\xC4", 1);
    SetColour(ColourScheme[SLOT_TITLE]);
    CentreText(6, 65, title);
}

void DrawUnitName() {
    DrawTitleBar();
    if (CurrentScreen != SCR_MAIN_MENU) return;
    // DrawMenuHeading places its text by whole-screen rows and columns, so the window is opened to
    // the full screen for it and the caller's console state put back afterwards.
    ConsoleState s = SaveConsole();
    FullWindow();
    DrawMenuHeading();
    RestoreConsole(s);
}

void DrawMenu() {
    CurrentScreen = 3;
    KeyTopic = KEYS_MENU;
    SetColour(ColourScheme[SLOT_BACKGROUND]);
    // Rows 1 to 5 belong to the top window and are left alone.
    ConSetWindow(6, 1, 25, 80);
    ConClearWindow();
    FullWindow();
    SetColour(ColourScheme[SLOT_FRAME]);
    BoxSingle(6, 1, 24, 80);
    for (int col : {26, 51}) {
        VLine(7, col, 23);
        ConSetCursor(6, col);
        ConWriteN("\xC2", 1);
        ConSetCursor(24, col);
        ConWriteN("\xC1", 1);
    }
    SetColour(ColourScheme[SLOT_TITLE]);
    CentreText(6, 13, " CONTROL ");
    CentreText(6, 38, " I/O ");
    DrawMenuHeading();
    for (int s = 0; s < MENU_SLOTS; s++) DrawSlot(s, SLOT_MENU);
    SetColour(ColourScheme[SLOT_LABEL]);
    ConSetCursor(7, 53);
    ConWrite("PRN  El  C/N0  Corr  Status");
    ConSetCursor(23, 53);
    ConWrite("Sats Visible");
    ConSetCursor(23, 71);
    ConWrite("Used");
}

static int HasAction(int s) { return s >= 0 && s < MENU_SLOTS && MenuSlots[s].Action >= 0; }

// Letter or digit: the next item whose text starts with it, or -1.
static int SearchLetter(int key, int s) {
    int want = toupper(key);
    // Starts after the selection, so pressing a letter again steps through the items that share
    // it. The 35 steps go once round all 34 slots and reach the selected one too, which is found
    // again when it is the only match.
    for (int step = 0; step < 35; step++) {
        s = s + 1 > 33 ? 0 : s + 1;
        // Each item text begins with a blank, so its first letter is at index 1.
        if (HasAction(s) && toupper((unsigned char)MenuSlots[s].Text[1]) == want) return s;
    }
    return -1;
}

// Gives the slot to select next. The slots are still those of the menu in which the key was
// pressed, even when the key has changed MenuState; WINMENU then rebuilds and drops this result.
int MenuKey(int key, int s) {
    switch (key) {
    case KEY_ENTER:
        if (HasAction(s)) {
            MenuActions[MenuSlots[s].Action](0);
            CloseForms();   // the screen has returned: its unsent changes are gone
        }
        break;
    case KEY_ESC:
        if (MenuState == MENU_CDU || MenuState == MENU_IM_TOP) {
            // In a top-level menu Esc only moves to the Exit item, and Enter must confirm it; a
            // second Esc beeps.
            if (s == 33) Beep();
            s = 33;
        } else {
            BackToTopLevel(0);
        }
        break;
    case KEY_UP:
        do s = s == 0 ? 33 : s - 1; while (!HasAction(s));
        break;
    case KEY_DOWN: s = s == 33 ? 0 : s + 1; break;
    case KEY_HOME: s = 0; break;
    case KEY_END:
        s = 33;
        while (!HasAction(s) && s > 0) s--;
        break;
    // Right goes across the row, then to the start of the next: 0, 17, 1, 18. From 33 it goes to
    // 17, where Tab goes to 0. An empty target is settled below: in the example of BuildMenu,
    // Right from 11 gives 28, which is empty, and ends on 30.
    case KEY_RIGHT: s = s < 17 ? s + 17 : s - 16; break;
    case KEY_LEFT: s = s >= 17 ? s - 17 : s + 16; break;
    case KEY_TAB:
        // Visits the slots row by row, 0, 17, 1, 18 up to 16, 33 and back to 0, skipping empty
        // ones. Shift-Tab runs the same ring backwards.
        do s = s == 33 ? 0 : s >= 17 ? s - 16 : s + 17; while (!HasAction(s));
        break;
    case KEY_SHIFT_TAB:
        do s = s == 0 ? 33 : s <= 16 ? s + 16 : s - 17; while (!HasAction(s));
        break;
    default:
        // The range test comes first, since isalnum is defined only for character values and EOF.
        if (key > 0 && key < 256 && isalnum(key)) {
            int found = SearchLetter(key, s);
            if (found < 0) { Beep(); s = MenuSelection[MenuState]; }
            else s = found;
        } else {
            Beep();
        }
    }
    // Move on to a slot with an action: 16 continues at 0, past 33 at 0.
    for (int guard = 0; guard < 2 * MENU_SLOTS && !HasAction(s); guard++) {
        // With slots 0 to 11 filled, Down from 11 gives 12, and this walk runs through 16 back to
        // 0. A left column without any action would circle for ever; the guard ends that, and
        // Enter does nothing on the empty slot then selected.
        s = s + 1;
        if (s == 17 || s > 33) s = 0;
    }
    return s;
}

// Builds and draws the menu; gives the selection to start from.
static int Rebuild() {
    BuildMenu();
    int wanted = MenuWantedLayout();
    // This must come before DrawMenu, as it clears the whole screen and sets CurrentScreen to 6.
    if (TopWindowLayout != wanted) SetDisplayMode(wanted);
    DrawMenu();
    int s = MenuSelection[MenuState];
    // The remembered slot can be empty once the unit's type has changed. Slot 17 holds PC Setup in
    // both top-level menus but may be empty in a unit's menu, which starts on Exit instead.
    if (!HasAction(s)) s = (MenuState == MENU_CDU || MenuState == MENU_IM_TOP) ? 17 : 33;
    return s;
}

void WINMENU() {
    int s = Rebuild();
    int previous = s;
    for (;;) {
        if (previous != s && HasAction(previous)) DrawSlot(previous, SLOT_MENU);
        DrawSlot(s, SLOT_MENU_SELECTED);
        ShowHelp(MenuSlots[s].Help);
        // Stored before the key is handled, while MenuState still names this menu; an action may
        // change it.
        MenuSelection[MenuState] = (int16_t)s;
        previous = s;
        int key = WaitKey();
        int state = MenuState;
        s = MenuKey(key, s);
        // A screen opened while the key was awaited also leaves CurrentScreen changed, and the
        // menu is drawn again over it. Rebuild draws all slots unselected, so previous is set to s
        // and no old highlight is left to remove.
        if (key == KEY_ENTER || (key == KEY_ESC && state != MenuState) || CurrentScreen != 3) {
            s = Rebuild();
            previous = s;
        }
    }
}

void MainMenu() { WINMENU(); }
