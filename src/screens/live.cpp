// Live redraw of the open settings screen's values.
#include "screens/live.h"
#include "platform/console.h"
#include "tui/form.h"
#include "tui/screen.h"
#include <string.h>

static void (*OpenScreenRedraw)(int id, int which);

struct SavedConsole { int top, left, bottom, right, row, col; short text; long back; };

static SavedConsole Save() {
    SavedConsole s;
    ConGetWindow(&s.top, &s.left, &s.bottom, &s.right);
    ConGetCursor(&s.row, &s.col);
    s.text = ConGetTextColour();
    s.back = ConGetBackground();
    FullWindow();
    return s;
}

static void Restore(const SavedConsole& s) {
    ConSetWindow(s.top, s.left, s.bottom, s.right);
    ConSetCursor(s.row, s.col);
    ConSetTextColour(s.text);
    ConSetBackground(s.back);
}

void RedrawFields(const FldDesc* form, int first, int last) {
    SavedConsole s = Save();
    for (int i = first; i <= last; i++) ShowField(&form[i], nullptr, STYLE_NORMAL);
    Restore(s);
}

void BlankFields(const FldDesc* form, int first, int last) {
    SavedConsole s = Save();
    SetColour(ColourScheme[SLOT_DATA]);
    for (int i = first; i <= last; i++) {
        const FldDesc* f = &form[i];
        if (!FieldDrawn(f) || f->width == 0) continue;
        char blanks[FIELD_BUF];
        int n = f->width > FIELD_TEXT_MAX ? FIELD_TEXT_MAX : f->width;
        memset(blanks, ' ', n);
        ConSetCursor(f->row, f->col);
        ConWriteN(blanks, n);
    }
    Restore(s);
}

void SetLiveRedraw(void (*redraw)(int id, int which)) { OpenScreenRedraw = redraw; }

void LiveRedraw(int id, int which) {
    if (OpenScreenRedraw) OpenScreenRedraw(id, which);
}

void LiveUncovered(const UncoverRec&) { LiveRedraw(LIVE_UNCOVERED, 0); }
