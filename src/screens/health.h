// Satellite health overrides, and the RTCM type 16 special messages: the
// one a Reference Station broadcasts and the last three a Navigator received.
#pragma once
#include <cstdint>

#include "tui/fields.h"

enum { SH_ALL_NATURAL = 32, SH_INCLUDE_ALL = 33, SH_EXCLUDE_ALL = 34, SH_COUNT = 35 };
enum { SR_MESSAGE, SR_SEND, SR_COUNT };                       // ORDER: rows of SendRtcmForm
enum { RM_DATE, RM_TIME, RM_TEXT1, RM_TEXT2, RM_PER_SLOT };   // ORDER: fields of one message slot
enum { SAT_ALL = 99 };                                        // satellite number of "all satellites"

// The forms, for the tests and the live redraws.
extern FldDesc SendRtcmForm[];

int SatelliteHealth(int16_t unused);
int SendRtcmMessageScreen(int16_t unused);
int RtcmMessages(int16_t unused);
// The message text as it may travel in a sentence: trailing blanks removed,
// "," and "*" (which would break the sentence) replaced by ";" and "#".
void CleanRtcmMessage(char* text);
