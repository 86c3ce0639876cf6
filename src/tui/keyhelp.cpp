// Key help (F1): a box over the screen that lists the keys of the screen
// beneath it (by KeyTopic), the keys that work anywhere and how to quit.
// Any key closes it, and that key does nothing else.
// Owns the help texts.
#include <cstring>

#include "platform/console.h"
#include "tui/keys.h"
#include "tui/screen.h"

enum { HELP_TOP = 6 };                 // below the top status window, which stays live
enum { HELP_LINES_MAX = 17 };          // rows 7 .. 23 inside the frame
enum { HELP_WIDTH_MAX = 74 };          // a text line, with a blank each side inside the frame
enum { SCREEN_KEY_HELP = 18 };         // CurrentScreen while the box is open
enum { LAYOUT_COVERED = 3 };           // no status window layout draws while the box covers the plot
enum { GRAPHICS_LAYOUT = 2 };

struct KeyTopicHelp { const char* Heading; const char* Lines[6]; };

// ORDER: the KEYS_ topics of screen.h. Lines end with a null.
static const KeyTopicHelp TopicHelps[] = {
    {"On this screen", {"Esc                 leave the screen", nullptr}},
    {"In the menu",
     {"Arrows, Home, End   move through the items",
      "Tab, Shift-Tab      the other column",
      "A letter or digit   the next item that starts with it",
      "Enter               run the item",
      "Esc                 to Exit (in a unit's menu: back to the IM menu)", nullptr}},
    {"In a form",
     {"Arrows, Tab, Home   another field (Shift-Tab back, End the last)",
      "Typing              a new value: Backspace, Del, Ins, Left, Right edit",
      "Space, +, -, letter step through a field's choices",
      "Enter               save the field's value (it is sent to the unit)",
      "Esc                 undo the typing; then leave (unsent changes: asked)", nullptr}},
    {"On the plot",
     {"Del                 clear the track and start again",
      "Esc                 leave the plot", nullptr}},
    {"In the data view",
     {"Space               pause; any key goes on",
      "H                   hex dump or text",
      "Esc                 leave the view", nullptr}},
    {"In a box",
     {"The keys that the box names; a waiting box: Esc quits, Up goes on", nullptr}},
    {"In the link status", {"Esc                 close it", nullptr}},
};
static_assert(sizeof TopicHelps / sizeof TopicHelps[0] == KEY_TOPICS, "one help per key topic");

static const char* const AnywhereLines[] = {
    "Anywhere",
    "F1        this list             F2        GPS channel status",
    "F3        link status           F5, F6    CDU and raw data views",
    "F8        modem terminal (on the modem screens)",
    "F9, F10   sentences sent, received (with DEBUG functions)",
    "Ctrl-L    repaint the terminal  Ctrl-Z    suspend",
    "",
    "To quit: Esc back to the main menu, then Exit; Ctrl-C quits at once.",
    "Any key closes this list.",
};

// The help lines for topic into lines; gives their count.
static int HelpLines(int topic, const char** lines) {
    if (topic < 0 || topic >= KEY_TOPICS) topic = KEYS_SCREEN;
    const KeyTopicHelp* t = &TopicHelps[topic];
    int n = 0;
    lines[n++] = t->Heading;
    for (int i = 0; t->Lines[i]; i++) lines[n++] = t->Lines[i];
    lines[n++] = "";
    for (const char* line : AnywhereLines) lines[n++] = line;
    return n;
}

void KeyHelp() {
    if (SaveStackDepth() >= SAVE_STACK_SIZE) {   // no room to save what the box covers
        Beep();
        return;
    }
    const char* lines[HELP_LINES_MAX];
    int n = HelpLines(KeyTopic, lines);
    int width = 0;
    for (int i = 0; i < n; i++) {
        int length = (int)strlen(lines[i]);
        if (length > width) width = length;
    }
    if (width > HELP_WIDTH_MAX) width = HELP_WIDTH_MAX;
    int top = HELP_TOP, bottom = HELP_TOP + n + 1;
    int left = 40 - (width + 4) / 2, right = left + width + 3;
    ScrSave(top, left, bottom, right);
    CurrentScreen = SCREEN_KEY_HELP;
    KeyTopic = KEYS_BOX;
    if (TopWindowLayout == GRAPHICS_LAYOUT) TopWindowLayout = LAYOUT_COVERED;
    int wrap = ConWrap(0);
    SetColour(ColourScheme[SLOT_BOX]);
    ConSetWindow(top, left, bottom, right);
    ConClearWindow();
    FullWindow();
    BoxDouble(top, left, bottom, right);
    CentreText(top, 40, " Keys ");
    SetColour(ColourScheme[SLOT_BOX_TEXT]);
    for (int i = 0; i < n; i++) {
        ConSetCursor(top + 1 + i, left + 2);
        ConWriteN(lines[i], (int)strnlen(lines[i], HELP_WIDTH_MAX));
    }
    ConWrap(wrap);
    WaitAnyKey();
    ScrPut();
}
