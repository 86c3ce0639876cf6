// The field editor: lets the operator change the value of one form field on
// the screen, with a line editor for texts and numbers, a choice editor and a
// button editor. Keys that end an editor without being used are pushed back
// for the form loop. Keeps no state between calls.
#pragma once
#include "tui/fields.h"

// Edits value (empty: the field's own variable). Gives 1 when the value was
// accepted (Enter, leaving a changed FF_LOCAL field, Enter on a button).
// FF_CHANGED is set when the value was changed or accepted.
int  InFld(FldDesc* field, void* value);
// The editing cursor: ch at (row, col) in the cursor colour.
void ShowCursorChar(int row, int col, char ch);

// How long a rejected entry shows in the rejected colour unless a key comes.
constexpr double REJECTED_SHOW_S = 2.0;
