// Live values of an open settings screen: a report that arrives while the
// screen shows its values redraws them in place, without disturbing the
// field the operator is editing (window, cursor and colours are put back).
#pragma once
#include "tui/fields.h"

// Redraws the values of fields first..last of form in the normal style.
void RedrawFields(const FldDesc* form, int first, int last);
// Blanks the values of fields first..last (a status that went silent).
void BlankFields(const FldDesc* form, int first, int last);
// The open screen's redraw of the reports that the settings decoders pass on
// (sentence number, slot); 0 when the screen closes. It is also called with
// LIVE_UNCOVERED when a popup closes: when CurrentScreen is still its own,
// the screen redraws every value a report may have changed meanwhile.
enum { LIVE_UNCOVERED = -1 };
void SetLiveRedraw(void (*redraw)(int id, int which));
// The settings decoders' redraw seam: passes a report on to the open screen.
void LiveRedraw(int id, int which);
struct UncoverRec;
// The uncover routine that passes LIVE_UNCOVERED on to the open screen.
void LiveUncovered(const UncoverRec& uncovered);
