// Live redraw of the open settings screen's values.
#include "screens/live.h"
#include "platform/console.h"
#include "tui/form.h"
#include "tui/screen.h"
#include <string.h>

// Redraws or blanks a range of form fields in place, and hands reports and popup closings to the
// open screen through one function pointer. While that pointer is null, LiveRedraw does nothing.
static void (*OpenScreenRedraw)(int id, int which);

// The console as it was, with the whole screen as the window.
static ConsoleState Save() {
    ConsoleState s = SaveConsole();
    FullWindow();
    return s;
}

void RedrawFields(const FldDesc* form, int first, int last) {
    ConsoleState s = Save();
    for (int i = first; i <= last; i++) ShowField(&form[i], nullptr, STYLE_NORMAL);
    RestoreConsole(s);
}

void BlankFields(const FldDesc* form, int first, int last) {
    ConsoleState s = Save();
    SetColour(ColourScheme[SLOT_DATA]);
    for (int i = first; i <= last; i++) {
        const FldDesc* f = &form[i];
        // A field of width 0, such as the Navigation Mode choice, gives no column count to blank,
        // so it is skipped like one that is not drawn.
        if (!FieldDrawn(f) || f->width == 0) continue;
        char blanks[FIELD_BUF];
        // A field wider than FIELD_TEXT_MAX is blanked only over its first FIELD_TEXT_MAX columns.
        int n = f->width > FIELD_TEXT_MAX ? FIELD_TEXT_MAX : f->width;
        memset(blanks, ' ', n);
        ConSetCursor(f->row, f->col);
        ConWriteN(blanks, n);
    }
    RestoreConsole(s);
}

void SetLiveRedraw(void (*redraw)(int id, int which)) { OpenScreenRedraw = redraw; }

void LiveRedraw(int id, int which) {
    if (OpenScreenRedraw) OpenScreenRedraw(id, which);
}

void LiveUncovered(const UncoverRec&) { LiveRedraw(LIVE_UNCOVERED, 0); }
