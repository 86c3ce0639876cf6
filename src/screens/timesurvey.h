// The Time Recovery screen (how a timing unit recovers time and where its
// results go) and the Self Survey screen (the unit's survey of its own
// antenna position, live), with the two small boxes they use.
#pragma once
#include <cstdint>

#include "tui/fields.h"

// ORDER: rows of TimeRecoveryForm.
enum {
    TR_MODE, TR_REFERENCE, TR_MARK, TR_RESULTS, TR_MARK_OFFSET, TR_MAX_ERROR, TR_PREDICTED,
    TR_SINGLE_PRN, TR_RECORD_TYPE, TR_COUNT
};
// ORDER: rows of SelfSurveyForm.
enum { SS_START, SS_STOP, SS_USE, SS_LAT, SS_LON, SS_HEIGHT, SS_SAMPLES, SS_HOURS, SS_STATUS, SS_COUNT };

// The forms, for the tests and the live redraws.
extern FldDesc TimeRecoveryForm[];
extern FldDesc SelfSurveyForm[];

int TimeRecoveryScreen(int16_t unused);
int SelfSurveyScreen(int16_t unused);
// Shows n lines and waits, with the background cycle running, for Y or N in
// either case (other keys beep); gives 1 for Y, 0 for N.
int YesNoBox(int n, const char* const lines[]);
// Shows n lines, waits for any key and gives it.
int AnyKeyBox(int n, const char* const lines[]);
