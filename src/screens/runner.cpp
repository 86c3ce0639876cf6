// The settings screen runner (see runner.h): reload, draw, edit, send.
#include "screens/runner.h"
#include "app/fatal.h"
#include "platform/console.h"
#include "protocol/periodic.h"
#include "receiver/state.h"
#include "tui/form.h"
#include "tui/screen.h"

// Drives a settings screen from its table of data. RunSettingsScreen frames the window, Reload
// resets, prepares, fetches and draws, and the field FormLoop gives goes either to the screen's
// Act or to SendChangedFields. A refused send, or an Act result above 0, makes the next pass
// reload from the unit; otherwise the form is only refreshed. A failed fetch or a negative result
// ends the screen.
int16_t FetchSentences(const char* const* ids) {
    const char* list[GETDATA_MAX] = {};
    int n = 0;
    for (; ids && ids[n]; n++) {
        // Tested before the store, so exactly six ids pass and a seventh stops here instead of
        // writing past list.
        if (n >= GETDATA_MAX) {
            FatalError("Too many sentences in FetchSentences");
            return 0;
        }
        list[n] = ids[n];
    }
    static_assert(GETDATA_MAX == 6, "one argument per fetched sentence");
    return GETDATA(n, list[0], list[1], list[2], list[3], list[4], list[5]);
}

// An exact row wins wherever it stands in the table; the first RULE_OTHER row is only the
// fallback, and 0 means no rule applies.
static const SendRule* RuleOf(const SendRule* rules, int field) {
    const SendRule* other = 0;
    for (const SendRule* r = rules; r && r->Field != RULE_END; r++) {
        if (r->Field == field) return r;
        if (r->Field == RULE_OTHER && !other) other = r;
    }
    return other;
}

int SendChangedFields(FldDesc* form, const SendRule* rules) {
    int ok = 1;
    for (int i = 0; form[i].label && form[i].label[0]; i++) {
        if (!(form[i].flags & FF_CHANGED)) continue;
        const SendRule* r = RuleOf(rules, i);
        if (r && r->Send && !r->Send()) ok = 0;
        // Flags go even after a refusal. If field 2 carries field 3 and both changed, the send at
        // 2 clears 3, which the loop then skips.
        if (r)
            for (int k = 0; k < 64 && form[k].label && form[k].label[0]; k++)
                if (r->Carries & FieldBit(k)) form[k].flags &= (uint8_t)~FF_CHANGED;
        form[i].flags &= (uint8_t)~FF_CHANGED;
    }
    return ok;
}

void ShowAccelUnit(const FldDesc* field) {
    if (!ShowUnit(field, "m/s")) return;
    int gap = (field->flags & FF_NOFRAME) ? 1 : 2;
    ConSetCursor(field->row - 1, field->col + field->width + gap + 3);
    ConWrite("2");
}

// Values to their markers, the unit's report fetched, the form drawn; 0 when
// the fetch failed.
static int Reload(const SettingsScreen* s) {
    for (int i = 0; s->Resets && s->Resets[i]; i++) s->Resets[i]();
    if (s->Prepare) s->Prepare();
    if (!FetchSentences(s->Fetch)) return 0;
    if (s->FetchMore && !s->FetchMore()) return 0;
    if (s->FrameAfterFetch) ScreenFrame(s->Title);
    FormDraw(s->Form);
    if (s->Decorate) {
        SetColour(ColourScheme[SLOT_DATA]);
        s->Decorate();
    }
    return 1;
}

int RunSettingsScreen(const SettingsScreen* s) {
    CurrentScreen = SCR_FORM;
    CurField = 0;
    if (!s->FrameAfterFetch) ScreenFrame(s->Title);
    int reload = 1;
    for (;;) {
        if (reload) {
            if (!Reload(s)) return 0;
            reload = 0;
        } else {
            FormRefresh(s->Form);
        }
        int r = FormLoop(s->Form, s->Helps);
        if (r < 0) return 0;
        if (s->Act) {
            int a = s->Act(r);
            if (a < 0) return 0;
            reload = a > 0;
        } else {
            reload = !SendChangedFields(s->Form, s->Rules);
        }
    }
}
