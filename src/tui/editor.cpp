// The field editor. The line editor edits a text copy of the value (overwrite
// or insert; fixed separators of times and dates) and checks it with C2Fld
// before taking it; the choice editor steps or searches the choice texts and
// follows a decoder that changes the variable meanwhile (the operator's own
// choice, when he has made one, stays and shows as changed); the button editor
// waits for Enter or a key that leaves.
#include "tui/editor.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/cycle.h"
#include "app/fatal.h"
#include "platform/console.h"
#include "tui/form.h"
#include "tui/keys.h"
#include "tui/screen.h"

static void Colour(int slot) { SetColour(ColourScheme[slot]); }

void ShowCursorChar(int row, int col, char ch) {
    Colour(SLOT_EDIT_CURSOR);
    ConSetCursor(row, col);
    ConWriteN(&ch, 1);
}

// The label of the field, or the button text at the value, in slot.
static void DrawFieldLabel(const FldDesc* f, int slot) {
    if (f->flags & FF_NOLABEL) return;
    Colour(slot);
    if (f->type == FT_BUTTON) WriteLabel(f->row, f->col, f->label);
    else WriteLabel(f->labelRow, f->labelCol, f->label);
}

static int IsLeaveKey(int key) {
    switch (key) {
    case KEY_UP: case KEY_DOWN: case KEY_LEFT: case KEY_RIGHT:
    case KEY_HOME: case KEY_END: case KEY_TAB: case KEY_SHIFT_TAB:
        return 1;
    default:
        return 0;
    }
}

// ---- line editor -----------------------------------------------------------

// Largest value a field variable can need: a text of 80 characters or a double.
union ScratchValue {
    char   text[FIELD_BUF + 1];
    double real;
    int32_t whole;
};

struct LineEdit {
    FldDesc* f;
    void*    var;            // the variable being edited
    char     buf[FIELD_BUF + 1];
    int      last;           // index of the last character of buf, -1 when empty
    int      cursor, maxpos;
    int      insert, modified, accepted, done;
    int      forward;        // direction of the last move
    int      dateTime;       // FT_TIME or FT_DATE: fixed separators, no deleting
    int      masked;
    int      valueSlot;      // colour of the value being edited
    int      pinned;         // the last key typed a character at the last position
    int      overflow;       // a text was typed past the field's end
};

static void LoadBuffer(LineEdit* e) {
    e->last = Fld2C(e->buf, e->f, e->var, 0) - 1;
}

static void WriteBuffer(const LineEdit* e, int slot) {
    char shown[FIELD_BUF + 1];
    int n = e->last + 1;
    for (int i = 0; i < n; i++) shown[i] = e->masked ? '*' : e->buf[i];
    for (int i = n; i <= e->maxpos; i++) shown[i] = ' ';
    Colour(slot);
    ConSetCursor(e->f->row, e->f->col);
    ConWriteN(shown, e->maxpos + 1 > n ? e->maxpos + 1 : n);
}

static void DrawLine(const LineEdit* e) {
    WriteBuffer(e, e->valueSlot);
    char ch = e->cursor <= e->last ? (e->masked ? '*' : e->buf[e->cursor]) : ' ';
    ShowCursorChar(e->f->row, e->f->col + e->cursor, ch);
}

static void Leave(LineEdit* e, int key) {
    UNGETCH2(key);
    e->cursor = 0;
    e->done = 1;
    if (e->f->flags & FF_LOCAL) e->accepted = e->modified;
}

static void DeleteAt(LineEdit* e, int at) {
    memmove(e->buf + at, e->buf + at + 1, e->last - at);
    e->buf[e->last--] = 0;
}

// A text typed past the field's end (a character at the last position once
// more, or one pushed off the end in insert mode) no longer fits: the field
// refuses it when the operator takes it.
static void TypeChar(LineEdit* e, int key) {
    if (e->insert ? e->last == e->maxpos && e->cursor <= e->last : e->pinned) e->overflow = 1;
    e->pinned = e->cursor == e->maxpos;
    if (e->insert) {
        e->last = e->last + 1 < e->maxpos ? e->last + 1 : e->maxpos;
        for (int i = e->last; i > e->cursor; i--) e->buf[i] = e->buf[i - 1];
    }
    e->buf[e->cursor] = (char)key;
    if (e->cursor > e->last) e->last = e->cursor;
    if (e->cursor < e->maxpos) e->cursor++;
    e->forward = 1;
    e->modified = 1;
}

static void LineKey(LineEdit* e, int key) {
    if (key < 32 || key > 255 || key == 127) e->pinned = 0;
    switch (key) {
    case KEY_BS:
        if (e->cursor == 0) { Beep(); break; }
        e->overflow = 0;   // the operator shortens the text himself
        e->cursor--;
        e->forward = 0;
        if (!e->dateTime) DeleteAt(e, e->cursor);
        e->modified = 1;
        break;
    case KEY_DEL:
        if (e->dateTime) { Beep(); break; }
        if (e->cursor <= e->last) {
            DeleteAt(e, e->cursor);
            e->modified = 1;
            e->overflow = 0;
        }
        break;
    case KEY_INS:
        if (e->dateTime) Beep();
        else e->insert = !e->insert;
        break;
    case KEY_LEFT:
        if (e->cursor > 0) { e->cursor--; e->forward = 0; }
        else Leave(e, key);
        break;
    case KEY_RIGHT:
        if (e->cursor < e->maxpos) {
            if (e->cursor > e->last) { e->buf[e->cursor] = ' '; e->last = e->cursor; }
            e->cursor++;
            e->forward = 1;
        } else {
            Leave(e, key);
        }
        break;
    case KEY_HOME:
        if (e->cursor != 0) e->cursor = 0;
        else Leave(e, key);
        break;
    case KEY_END: {
        int target = e->last + 1 < e->maxpos ? e->last + 1 : e->maxpos;
        if (e->cursor == target) Leave(e, key);
        else e->cursor = target;
        break;
    }
    case KEY_UP: case KEY_DOWN: case KEY_TAB: case KEY_SHIFT_TAB:
        Leave(e, key);
        break;
    case KEY_ENTER:
        e->done = 1;
        e->accepted = 1;
        break;
    case KEY_ESC:
        if (e->modified) {
            e->modified = 0;
            e->overflow = 0;
            e->cursor = 0;
            LoadBuffer(e);
        } else {
            UNGETCH2(KEY_ESC);
            e->done = 1;
        }
        break;
    default:
        // Control codes (127 included), PgUp, PgDn and function keys.
        if (key >= 32 && key <= 255 && key != 127) TypeChar(e, key);
        else Beep();
        break;
    }
    e->buf[e->last + 1] = 0;
    if (e->dateTime && (e->cursor == 2 || e->cursor == 5)) e->cursor += e->forward ? 1 : -1;
}

// A blank number counts as no change; a text loses its trailing blanks.
static void SettleBuffer(LineEdit* e) {
    if (e->f->type != FT_TEXT) {
        if (IsBlank(e->buf)) e->modified = 0;
    } else {
        e->last = TrimRight(e->buf) - 1;
    }
}

// The operator stays in the field with the text as typed: the beep, the text
// in the rejected colour until a key comes or REJECTED_SHOW_S have passed.
static void RejectEntry(LineEdit* e) {
    e->done = 0;
    e->accepted = 0;
    Beep();
    while (KeyReady()) GetKey();
    WriteBuffer(e, SLOT_REJECTED);
    double until = timenow + REJECTED_SHOW_S;
    while (timenow < until) {
        CycleWakeBy(until);
        BackgroundCycle();
        if (KeyReady()) break;
    }
}

// A text longer than its field is refused with a box that gives the limit;
// the operator stays in the field with the part that fits, which a second
// Enter takes.
static void RefuseOverflow(LineEdit* e) {
    char text[64];
    snprintf(text, sizeof text, "Too long: at most %d characters fit here", e->maxpos + 1);
    ErrorBox(text);   // it discards the waiting keys: a key that left the field is not its answer
    e->overflow = 0;
    e->done = 0;
    e->accepted = 0;
}

static int LineEditor(FldDesc* f, void* var, void* value) {
    LineEdit e = {};
    e.f = f;
    e.var = var;
    e.maxpos = (f->width > FIELD_TEXT_MAX ? FIELD_TEXT_MAX : f->width) - 1;
    if (e.maxpos < 0) e.maxpos = 0;
    e.forward = 1;
    e.dateTime = f->type == FT_TIME || f->type == FT_DATE;
    e.masked = FieldMasked(f, var);
    e.valueSlot = (f->flags & FF_NOLABEL) ? SLOT_CURRENT : SLOT_DATA;
    LoadBuffer(&e);
    DrawLine(&e);
    while (!e.done) {
        BackgroundCycle();
        if (!KeyReady()) continue;
        LineKey(&e, GetKey());
        if (e.done && e.modified && e.overflow && f->type == FT_TEXT) RefuseOverflow(&e);
        if (e.done && e.modified) SettleBuffer(&e);
        if (e.done && e.modified) {
            ScratchValue scratch;
            memset(&scratch, 0, sizeof scratch);
            if (!C2Fld(&scratch, f, e.buf)) RejectEntry(&e);
        }
        if (!e.done) DrawLine(&e);
    }
    DrawFieldLabel(f, SLOT_LABEL);
    if (e.modified) C2Fld(var, f, e.buf);
    if (e.modified || e.accepted) f->flags |= FF_CHANGED;
    ShowField(f, value, e.modified && !e.accepted ? 1 : 0);
    return e.accepted;
}

// ---- choice editor -----------------------------------------------------------

static int NextChoice(int w, int count) { return w + 1 >= count || w + 1 < 0 ? 0 : w + 1; }
static int PrevChoice(int w, int count) { return w - 1 < 0 || w - 1 >= count ? count - 1 : w - 1; }

// The next choice after w, wrapping, whose text begins with key; -1 for none.
static int FindChoice(const FldDesc* f, int w, int key) {
    int count = f->prec;
    if (count <= 0 || !f->choices) return -1;
    int want = toupper(key);
    for (int k = 0; k <= count; k++) {
        int i = ((w + 1 + k) % count + count) % count;
        const char* text = f->choices[i];
        if (text && toupper((unsigned char)text[0]) == want) return i;
    }
    return -1;
}

static int ChoiceEditor(FldDesc* f, void* var, void* value) {
    int8_t* v = (int8_t*)var;
    int8_t w = *v, seen = *v;
    int highlight = (f->flags & FF_NOLABEL) ? 2 : 0;
    int done = 0, accepted = 0;
    if (highlight) ShowField(f, value, 2);
    while (!done) {
        BackgroundCycle();
        if (*v != seen) {   // a decoder changed the value: a choice the operator left alone follows it
            if (w == seen) w = *v;
            seen = *v;
            ShowField(f, &w, (w != *v) + highlight);
        }
        if (!KeyReady()) continue;
        int key = GetKey();
        if (key == ' ' || key == '+') {
            w = (int8_t)NextChoice(w, f->prec);
        } else if (key == '-') {
            w = (int8_t)PrevChoice(w, f->prec);
        } else if (key == KEY_ENTER) {
            *v = w;
            done = accepted = 1;
        } else if (key == KEY_ESC) {
            if (w == *v) UNGETCH2(KEY_ESC);
            else w = *v;
            done = 1;
        } else if (IsLeaveKey(key)) {
            UNGETCH2(key);
            done = 1;
            if (f->flags & FF_LOCAL) accepted = w != *v;
        } else if (key > 0 && key < 128 && isalnum(key)) {
            int found = FindChoice(f, w, key);
            if (found >= 0) w = (int8_t)found;
            else Beep();
        } else {
            Beep();
        }
        ShowField(f, &w, (w != *v) + highlight);
    }
    if (accepted || w != *v) {
        *v = w;
        f->flags |= FF_CHANGED;
    }
    ShowField(f, value, 0);
    DrawFieldLabel(f, SLOT_LABEL);
    return accepted;
}

// ---- button editor -----------------------------------------------------------

static int ButtonEditor(FldDesc* f) {
    for (;;) {
        BackgroundCycle();
        if (!KeyReady()) continue;
        int key = GetKey();
        if (key == KEY_ENTER) {
            DrawFieldLabel(f, SLOT_LABEL);
            f->flags |= FF_CHANGED;
            return 1;
        }
        if (key == KEY_ESC || IsLeaveKey(key)) {
            UNGETCH2(key);
            DrawFieldLabel(f, SLOT_LABEL);
            return 0;
        }
        Beep();
    }
}

// ---- InFld -------------------------------------------------------------------

int InFld(FldDesc* field, void* value) {
    void* var = value ? value : field->value;
    if (!var && field->type != FT_BUTTON) {
        FatalError("NULL value pointer in InFld");
        return 0;
    }
    if (field->flags & FF_NOLABEL) {
        Colour(SLOT_CURRENT);
    } else {
        DrawFieldLabel(field, SLOT_CURRENT);
        Colour(SLOT_DATA);
    }
    if (field->type == FT_CHOICE) return ChoiceEditor(field, var, value);
    if (field->type == FT_BUTTON) return ButtonEditor(field);
    return LineEditor(field, var, value);
}
