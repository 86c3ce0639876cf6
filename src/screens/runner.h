// The settings screen runner: every receiver settings screen is a table of
// data (its form, its help lines, the groups it resets, the sentences it
// fetches and the builders its changed fields call) run by RunSettingsScreen,
// which resets, fetches with "Please wait", draws, runs the form loop, sends
// every changed group and reloads from the unit after a refused or
// unanswered send. Owns nothing but the sending step.
//
// How to add a settings screen (navcontrol.cpp is the model; copy its shape):
//
// 1. The values. Each group the screen shows is a program-wide record with a
//    reset to its no-value markers (receiver/config.h, receiver/state.h); the
//    decoder that answers the group's report fills it when it answers a
//    request (captured). Values only the screen edits live in builders.h.
// 2. The form: an enum of field indices with an ORDER note, the FldDesc table
//    (value, label, row, col, width, prec, choices, type, flags, label row and
//    column, unit mask), the help table, and a static_assert that ties them.
//    The unit mask hides a field on other unit types: it is neither drawn
//    nor reachable there, so the screen needs no code for it.
// 3. The screen's lists, each ended by 0 (or by a row whose Field is
//    RULE_END): the resets, the sentence numbers for GETDATA (at most
//    GETDATA_MAX), and the send rules: one row per field that sends, naming
//    the builder (builders.h) and the fields whose changes the same sentence
//    also carries (FieldBit(F_X) | FieldBit(F_Y)), so that one sentence goes
//    out for a group however many of its fields changed. RULE_OTHER matches
//    every changed field without a row of its own. A builder that must do
//    more than send (store a value first, choose a sentence by the unit) is a
//    small function of the screen with the builder's signature.
// 4. The SettingsScreen record: title, form, helps, the three lists, and the
//    optional steps: Prepare (before each fetch: flags or choice counts that
//    depend on the unit), FetchMore (a fetch that depends on what the first
//    brought), Decorate (after FormDraw: units, headings, rules), Act (a
//    screen whose fields are commands: acts on the field FormLoop gave and
//    says whether to reload, instead of the send rules).
// 5. The menu action: int MyScreen(int16_t) { return RunSettingsScreen(&MyScreenDef); },
//    registered in ScreensInit (screens_init.cpp) as MenuActions[ACT_...].
//
// Tests: tests/screens/test_navcontrol.cpp runs a screen against a simulated
// unit (open, edit, the exact sentence, acknowledgement, a refusal and the
// reload, a silent unit, the fields of another unit type).
#pragma once
#include <cstdint>

#include "tui/fields.h"

typedef int16_t (*SettingsBuilder)();

enum { RULE_END = -1, RULE_OTHER = 127 };
constexpr uint64_t FieldBit(int field) { return (uint64_t)1 << field; }

struct SendRule {
    int8_t          Field;    // the changed field that sends; RULE_OTHER, RULE_END
    SettingsBuilder Send;
    uint64_t        Carries;  // fields whose changes the same sentence carries
};

struct SettingsScreen {
    const char*        Title;
    FldDesc*           Form;
    const char* const* Helps;
    void (*const*      Resets)();    // ended by 0
    const char* const* Fetch;        // ended by 0
    const SendRule*    Rules;        // ended by RULE_END; 0 when Act decides
    void (*Prepare)();               // optional
    int  (*FetchMore)();             // optional; 0 leaves the screen
    void (*Decorate)();              // optional
    int  (*Act)(int field);          // optional; 1 reload, 0 go on, -1 leave
    uint8_t FrameAfterFetch;         // open the window only once the data came
};

// Runs the screen until the operator leaves it or a fetch fails; gives 0.
int RunSettingsScreen(const SettingsScreen* screen);
// Sends, in field order, the group of every field whose FF_CHANGED is set by
// the rules, and clears the flags of the fields each sentence carried (and of
// every changed field). Gives 1 when every send was acknowledged.
int SendChangedFields(FldDesc* form, const SendRule* rules);
// GETDATA for a list of sentence numbers ended by 0.
int16_t FetchSentences(const char* const* ids);
// Writes the "m/s" with a "2" above it after a field (metres per second squared).
void ShowAccelUnit(const FldDesc* field);
