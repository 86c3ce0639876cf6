// The main menu: the operator's home screen, a two-column menu under the top
// status window with the satellite panel on the right. It never returns.
// Owns MenuState, the menu slots and the remembered selections.
#pragma once
#include <cstdint>

enum { MENU_SLOTS = 34, MENU_COLUMN_SLOTS = 17, MENU_TEXT = 24 };
enum { MENU_CDU = 0, MENU_NAVIGATOR = 1, MENU_REFERENCE = 2, MENU_IM_TOP = 3 };

typedef int (*MenuAction)(int16_t);

struct MenuSlot {
    const char* Text;        // 24 characters; 0 for an empty slot
    int         Action;      // an ACT_ number; -1 for an empty slot
    const char* Help;
};

struct FixedMenuItem { int Slot; const char* Text; uint16_t States; int Action; const char* Help; };
struct UnitMenuItem { const char* Text; uint16_t UnitTypes; uint16_t States; int Action; const char* Help; };

extern int16_t MenuState;
extern MenuSlot MenuSlots[MENU_SLOTS];
extern int16_t MenuSelection[4];     // remembered selection per menu state

// Fills the slots for the present MenuState and the addressed unit's type.
void BuildMenu();
// The layout of the top window that the menu wants for the addressed unit.
int  MenuWantedLayout();
// Redraws the menu screen (frame, titles, items, panel labels).
void DrawMenu();
// The heading over the satellite panel: the addressed unit's product, as its
// identification now stands.
void DrawMenuHeading();
// The addressed unit's name where it shows: the title bar, and the menu's
// heading while the main menu is on the screen (an identification that comes
// in later, after a silence, names the unit in both). The decoders call it
// through DrawTitleBarHook; window, cursor and colours stay as they were.
void DrawUnitName();
// One key of the menu loop: gives the new selection (the action of Enter is run).
int  MenuKey(int key, int selection);
[[noreturn]] void WINMENU();
void MainMenu();

// The action of each ACT_ number. Actions of screens that do not exist yet
// open a stand-in screen that says so.
enum {
    ACT_PC_SETUP, ACT_PC_CDU_SETUP, ACT_PORT_CONFIG, ACT_PORT_ASSIGN, ACT_NMEA, ACT_RAW_DATA,
    ACT_RAW_LOGGING, ACT_VIEW_RAW, ACT_CDU_LOGGING, ACT_VIEW_CDU, ACT_MODEM_CONTROL, ACT_ABOUT,
    ACT_TRUTH, ACT_STATISTICS, ACT_WARNING, ACT_REF_MODEM, ACT_INITIALIZATION, ACT_SELF_SURVEY,
    ACT_REF_CONTROL, ACT_DIFF_OUTPUT, ACT_NAV_CONTROL, ACT_DIFF_INPUT, ACT_TIME_RECOVERY,
    ACT_BEACON_RX, ACT_BEACON_MOD, ACT_BEACON_ALMANAC, ACT_BEACON_ALMANAC_ENTRY, ACT_CHANNEL_STATUS,
    ACT_RTCM_MESSAGES, ACT_SEND_RTCM, ACT_SAT_HEALTH, ACT_WAY_POINT, ACT_PLOT_SCALE, ACT_NAV_PLOT,
    ACT_SELECT_NAVIGATOR, ACT_SELECT_REFERENCE, ACT_IM_TOP_LEVEL, ACT_RESTART, ACT_DOS_SHELL, ACT_EXIT,
    ACT_COUNT
};
extern MenuAction MenuActions[ACT_COUNT];
// Starts the modem call to the Reference Station (set by the modem link).
extern void (*ModemCallHook)();
