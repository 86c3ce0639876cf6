// The form loop and the drawing of forms. Fields are found by their places
// on the screen: the navigation position of a field is its label position
// (the value position for unlabelled fields and buttons) and its extent the
// width of its value or of its widest label line.
#include "tui/form.h"

#include <cstring>

#include "app/cycle.h"
#include "app/fatal.h"
#include "platform/console.h"
#include "tui/editor.h"
#include "tui/keys.h"
#include "tui/screen.h"

int16_t CurField = 0;

static const char FORM_KEYS[] = "<ESC>=Exit  <SPACE>=Toggle choice  <ENTER>=Save choice";
enum { FORM_KEYS_ROW = 23, FORM_KEYS_COL = 40 };
enum { WORK_TOP = 7, WORK_LEFT = 2, WORK_BOTTOM = 23, WORK_RIGHT = 79 };

// Colour slot of each ShowField style: normal, changed, current, changed and current.
static const uint8_t StyleSlots[4] = {SLOT_DATA, SLOT_REJECTED, SLOT_CURRENT, SLOT_CHANGED};

static void Colour(int slot) { SetColour(ColourScheme[slot]); }

static int FieldCount(const FldDesc* form) {
    int n = 0;
    while (form[n].label) n++;
    return n;
}

void WriteLabel(int row, int col, const char* text) {
    int top, left, bottom, right;
    ConGetWindow(&top, &left, &bottom, &right);
    ConSetWindow(row, col, CON_ROWS, CON_COLS);
    ConSetCursor(1, 1);
    ConWrite(text);
    ConSetWindow(top, left, bottom, right);
}

void ShowField(const FldDesc* field, const void* value, int style) {
    if (field->type == FT_BUTTON || !FieldDrawn(field)) return;
    if (field->flags & FF_CHANGED) style |= STYLE_CHANGED;
    Colour(StyleSlots[style & 3]);
    char text[FIELD_BUF];
    int n = Fld2C(text, field, value, style & STYLE_CHANGED);
    if (FieldMasked(field, value)) memset(text, '*', n);
    int width = field->width > FIELD_TEXT_MAX ? FIELD_TEXT_MAX : field->width;
    while (n < width) text[n++] = ' ';
    ConSetCursor(field->row, field->col);
    ConWriteN(text, n);
}

int ShowUnit(const FldDesc* field, const char* text) {
    if (!FieldDrawn(field)) return 0;
    int gap = (field->flags & FF_NOFRAME) ? 1 : 2;
    ConSetCursor(field->row, field->col + field->width + gap);
    ConWrite(text);
    return 1;
}

void ShowFormKeys() {
    Colour(SLOT_HINT);
    CentreText(FORM_KEYS_ROW, FORM_KEYS_COL, FORM_KEYS);
}

// ---- FormDraw ----------------------------------------------------------------

static void FixWidth(FldDesc* f) {
    int w = f->width;
    if (f->type == FT_CHOICE) {
        w = 0;
        for (int i = 0; f->choices && i < f->prec; i++)
            if (f->choices[i] && (int)strlen(f->choices[i]) > w) w = (int)strlen(f->choices[i]);
    } else if (w == 0 && f->type == FT_LAT) {
        w = f->prec + 8;
    } else if (w == 0 && f->type == FT_LON) {
        w = f->prec + 9;
    } else if (w == 0 && f->type == FT_BUTTON) {
        w = LineWidth(f->label);
    }
    f->width = (uint8_t)(w > FIELD_TEXT_MAX ? FIELD_TEXT_MAX : w);
}

static void DrawFrame(const FldDesc* f) {
    int top = f->row - 1, left = f->col - 2, right = f->col + f->width + 1;
    Colour(SLOT_VALUE_FRAME);
    if (f->type == FT_BUTTON) BoxDouble(top, left, f->row + LineCount(f->label), right);
    else if (f->type == FT_CHOICE) BoxDouble(top, left, f->row + 1, right);
    else BoxSingle(top, left, f->row + 1, right);
}

static void DrawFormField(FldDesc* f) {
    FixWidth(f);
    if (f->type == FT_BUTTON || (f->flags & FF_NOLABEL)) {
        f->labelRow = f->row;
        f->labelCol = f->col;
    }
    if (!(f->flags & FF_NOLABEL)) {
        Colour(SLOT_LABEL);
        WriteLabel(f->labelRow, f->labelCol, f->label);
    }
    if (!(f->flags & FF_NOFRAME)) DrawFrame(f);
    ShowField(f, nullptr, STYLE_NORMAL);
}

// CurField onto the first active field from where it stands, wrapping once;
// 0 when the form has none. Gives 1 when one was found.
static int MoveToActive(const FldDesc* form, int count) {
    int start = CurField >= 0 && CurField < count ? CurField : 0;
    for (int k = 0; k < count; k++) {
        int i = (start + k) % count;
        if (FieldActive(&form[i])) {
            CurField = (int16_t)i;
            return 1;
        }
    }
    CurField = 0;
    return 0;
}

// ---- open forms and their changed fields -----------------------------------

static FldDesc* OpenForms[OPEN_FORMS_MAX];
static int OpenFormCount;

// The form goes on top: a form already open drops those opened after it (their
// screens have returned); a full list drops the oldest, the one furthest from
// the operator.
static void OpenForm(FldDesc* form) {
    for (int i = 0; i < OpenFormCount; i++)
        if (OpenForms[i] == form) {
            OpenFormCount = i + 1;
            return;
        }
    if (OpenFormCount == OPEN_FORMS_MAX) {
        for (int i = 1; i < OPEN_FORMS_MAX; i++) OpenForms[i - 1] = OpenForms[i];
        OpenFormCount--;
    }
    OpenForms[OpenFormCount++] = form;
}

// The form and every form opened after it are closed.
static void CloseForm(const FldDesc* form) {
    for (int i = 0; i < OpenFormCount; i++)
        if (OpenForms[i] == form) {
            OpenFormCount = i;
            return;
        }
}

void CloseForms() { OpenFormCount = 0; }

int FieldValueSize(const FldDesc* f) {
    switch (f->type) {
    case FT_CHOICE: return (int)sizeof(int8_t);
    case FT_TEXT: return (f->width > FIELD_TEXT_MAX ? FIELD_TEXT_MAX : f->width) + 1;
    case FT_INT: case FT_DATE: return (int)sizeof(int16_t);
    case FT_BITS: return (int)sizeof(uint16_t);
    case FT_DOUBLE: case FT_LAT: case FT_LON: return (int)sizeof(double);
    case FT_FLOAT: return (int)sizeof(float);
    case FT_TIME: case FT_LONG: return (int)sizeof(int32_t);
    default: return 0;
    }
}

void HoldChangedFields(HeldFields* held) {
    held->Count = 0;
    for (int k = 0; k < OpenFormCount; k++)
        for (FldDesc* f = OpenForms[k]; f->label; f++) {
            if (!(f->flags & FF_CHANGED) || !f->value) continue;
            int size = FieldValueSize(f);
            if (size == 0) continue;
            if (held->Count == HELD_FIELDS_MAX) {
                FatalError("Too many changed fields in HoldChangedFields");
                return;
            }
            HeldField* h = &held->Fields[held->Count++];
            h->Value = f->value;
            h->Size = size;
            memcpy(h->Bytes, f->value, size);
        }
}

// Decoders draw only status cells, never an editable field, so a value put
// back needs no redraw.
void KeepChangedFields(const HeldFields* held) {
    for (int i = 0; i < held->Count; i++) memcpy(held->Fields[i].Value, held->Fields[i].Bytes, held->Fields[i].Size);
}

void FormDraw(FldDesc* form) {
    KeyTopic = KEYS_FORM;
    OpenForm(form);
    int top, left, bottom, right;
    ConGetWindow(&top, &left, &bottom, &right);
    Colour(SLOT_BACKGROUND);
    ConSetWindow(WORK_TOP, WORK_LEFT, WORK_BOTTOM, WORK_RIGHT);
    ConClearWindow();
    ConSetWindow(top, left, bottom, right);
    int count = FieldCount(form);
    for (int i = 0; i < count; i++) {
        form[i].flags &= (uint8_t)~FF_CHANGED;
        if (FieldDrawn(&form[i])) DrawFormField(&form[i]);
    }
    MoveToActive(form, count);
    ShowFormKeys();
}

void FormRefresh(const FldDesc* form) {
    for (int i = 0; form[i].label; i++) ShowField(&form[i], nullptr, STYLE_NORMAL);
}

// ---- navigation --------------------------------------------------------------

struct NavPlace { int row, col, right; };

static NavPlace PlaceOf(const FldDesc* f) {
    int extent = (f->flags & FF_NOLABEL) || f->type == FT_BUTTON ? f->width : LineWidth(f->label);
    return NavPlace{f->labelRow, f->labelCol, f->labelCol + extent - 1};
}

static int Overlaps(NavPlace a, NavPlace b) { return a.col <= b.right && b.col <= a.right; }

// Along one axis: 1 when (row, col) comes before (bestRow, bestCol) in the
// order asked for (smallest or largest row first, then column).
static int Better(NavPlace p, NavPlace best, int rowSign, int colSign) {
    if (p.row != best.row) return (p.row - best.row) * rowSign < 0;
    return (p.col - best.col) * colSign < 0;
}

enum { NAV_FORWARD, NAV_BACKWARD, NAV_DOWN, NAV_UP };

// The preferred field (A) or the fallback (B, first when none) for a move.
static int NavigateBy(const FldDesc* form, int count, int move, int first) {
    NavPlace cur = PlaceOf(&form[CurField]);
    int a = -1, aByOrder = -1, b = -1;
    NavPlace pa{}, pb{};
    for (int i = 0; i < count; i++) {
        if (i == CurField || !FieldActive(&form[i])) continue;
        NavPlace p = PlaceOf(&form[i]);
        switch (move) {
        case NAV_FORWARD:
            if (p.row == cur.row && p.col > cur.col && (a < 0 || p.col < pa.col)) a = i, pa = p;
            if (p.row > cur.row && (b < 0 || Better(p, pb, 1, 1))) b = i, pb = p;
            break;
        case NAV_BACKWARD:
            if (p.row == cur.row && p.col < cur.col && (a < 0 || p.col > pa.col)) a = i, pa = p;
            if (p.row <= cur.row - 2 && (b < 0 || Better(p, pb, -1, -1))) b = i, pb = p;
            break;
        case NAV_DOWN:
            if (p.row > cur.row && aByOrder < 0) aByOrder = i;
            if (p.row > cur.row && Overlaps(p, cur) && (a < 0 || p.row < pa.row)) a = i, pa = p;
            if (p.col > cur.right && (b < 0 || Better(p, pb, 1, 1))) b = i, pb = p;
            break;
        case NAV_UP:
            if (p.row < cur.row && aByOrder < 0) aByOrder = i;
            if (p.row < cur.row && Overlaps(p, cur) && (a < 0 || p.row > pa.row)) a = i, pa = p;
            if (p.right < cur.col && (b < 0 || Better(p, pb, -1, -1))) b = i, pb = p;
            break;
        }
    }
    if (a < 0) a = aByOrder;
    if (a >= 0) return a;
    return b >= 0 ? b : first;
}

// The last field of the staircase of fields that each lie lower or further
// right than all taken before them.
static int LastField(const FldDesc* form, int count) {
    int last = CurField, maxRow = 0, maxCol = 0;
    for (int i = 0; i < count; i++) {
        if (!FieldActive(&form[i])) continue;
        NavPlace p = PlaceOf(&form[i]);
        if (p.row > maxRow || p.col > maxCol) {
            last = i;
            if (p.row > maxRow) maxRow = p.row;
            if (p.col > maxCol) maxCol = p.col;
        }
    }
    return last;
}

// The new current field for a key; any other key beeps and keeps it.
static int NextField(const FldDesc* form, int count, int key, int first) {
    switch (key) {
    case KEY_TAB: case KEY_RIGHT: return NavigateBy(form, count, NAV_FORWARD, first);
    case KEY_SHIFT_TAB: case KEY_LEFT: return NavigateBy(form, count, NAV_BACKWARD, first);
    case KEY_DOWN: return NavigateBy(form, count, NAV_DOWN, first);
    case KEY_UP: return NavigateBy(form, count, NAV_UP, first);
    case KEY_HOME: return first;
    case KEY_END: return LastField(form, count);
    default:
        Beep();
        return CurField;
    }
}

// ---- FormLoop ----------------------------------------------------------------

static void ShowFieldHelp(const char* const* helps) {
    const char* help = helps ? helps[CurField] : nullptr;
    ShowHelp(help ? help : "");
}

enum { UNSENT_STAY = -2 };

// Esc: leaves at once unless a field still holds a change that was not sent;
// then the operator chooses to send it (its index), to drop the changes (-1)
// or to go on editing there (UNSENT_STAY).
static int CheckUnsent(const FldDesc* form, int count) {
    int i = 0;
    while (i < count && !(form[i].flags & FF_CHANGED)) i++;
    if (i == count) return -1;
    char quoted[FIELD_BUF + 3] = "\"";
    StrAppendN(quoted, form[i].label, sizeof quoted - 1);
    for (char* p = quoted; *p; p++)
        if (*p == '\n') *p = ' ';
    StrAppendN(quoted, "\"", sizeof quoted);
    Beep();
    MsgBox(5, "Warning", "Changed field(s) have not been sent.", quoted,
           "<ENTER> to send, <ESC> to abort", "any other key to continue.");
    int key = WaitKey();
    ScrPut();
    if (key == KEY_ESC) return -1;
    if (key == KEY_ENTER) {
        CurField = (int16_t)i;
        return i;
    }
    // A changed field that cannot be entered (hidden meanwhile) keeps the cursor where it is.
    if (FieldActive(&form[i])) CurField = (int16_t)i;
    return UNSENT_STAY;
}

int FormLoop(FldDesc* form, const char* const* helps) {
    KeyTopic = KEYS_FORM;
    int count = FieldCount(form);
    // A screen may have switched flags since FormDraw: never edit a field that is not active.
    if (count == 0 || CurField < 0 || CurField >= count || !FieldActive(&form[CurField])) MoveToActive(form, count);
    if (count > 0) ShowFieldHelp(helps);
    int first = 0;
    while (first < count && !FieldActive(&form[first])) first++;
    OpenForm(form);
    if (first == count) {
        while (WaitKey() != KEY_ESC) {}
        CloseForm(form);
        return -1;
    }
    for (;;) {
        if (InFld(&form[CurField], nullptr)) return CurField;
        BackgroundCycle();
        if (!KeyReady()) continue;
        int key = GetKey();
        if (key == KEY_ESC) {
            int r = CheckUnsent(form, count);
            if (r == -1) CloseForm(form);
            if (r != UNSENT_STAY) return r;
            continue;
        }
        CurField = (int16_t)NextField(form, count, key, first);
        ShowFieldHelp(helps);
    }
}
