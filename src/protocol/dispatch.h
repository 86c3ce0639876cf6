// Received sentence dispatch: every checked "$PXKRG" sentence is split into
// fields and handed to the decoder registered for its number, with flags
// telling whether a caller waits for it and whether the rings are backed up.
// Owns SentenceHandlers, ReceiveBacklog and the decoder seams of later parts.
#pragma once
#include <cstdint>

enum { MAX_FIELDS = 36 };             // fields[0] "$PXKRG", fields[1] the number, then data
enum { BACKLOG_LIMIT = 3000 };        // unread bytes above which decoders skip screen work
enum { DISPATCH_AWAITED = 1, DISPATCH_BACKLOG = 2 };

// A decoder gets the sentence text (checksum included, NULs as 01h), the
// field table of a second copy without the checksum (field k is fields[k + 1];
// entries from count on are empty texts), the field count, the DispatchFlags
// and the port. Its fields may be edited in place.
typedef void (*SentenceDecoder)(const char* line, char* fields[], int count, int flags, int port);

struct SentenceHandler {
    int16_t Id;
    SentenceDecoder* Decoder;   // the decoder in use; a null decoder takes the sentence and does nothing
};
extern const SentenceHandler SentenceHandlers[];
extern const int SentenceHandlerCount;

// Unread bytes of reader A and B of ring 0, then of ring 1.
extern uint16_t ReceiveBacklog[4];   // unsigned: a ring holds up to 39999 unread bytes

// Called by the receive assembly with a checked line of length characters.
void DispatchSentence(const char* line, int length, int port);
// Splits text at its commas in place; gives the number of fields (at most maximum).
int  SplitFields(char* text, char* fields[], int maximum);
// Recomputes ReceiveBacklog; gives 1 when any value is above BACKLOG_LIMIT.
int  ComputeReceiveBacklog();
// The handler row of a sentence number, 0 when none.
const SentenceHandler* FindSentenceHandler(int id);

// Sentences taken and ignored.
void DecodeNothing(const char* line, char* fields[], int count, int flags, int port);

// Decoders in use, one per handler row. Rows whose decoders belong to the
// receiver data and status parts start as 0 (taken and ignored) until those
// parts set them.
extern SentenceDecoder ReceiverStatusDecoder;       // 000
extern SentenceDecoder NavParamsReportDecoder;      // 001
extern SentenceDecoder NavParametersDecoder;        // 004
extern SentenceDecoder HealthOverridesDecoder;      // 006
extern SentenceDecoder BeaconStatusDecoder;         // 014
extern SentenceDecoder CorrectionCountersDecoder;   // 015
extern SentenceDecoder PositionDecoder;             // 023
extern SentenceDecoder DilutionsDecoder;            // 022
extern SentenceDecoder SpecialMessageDecoder;       // 027
extern SentenceDecoder SoftwareVersionsDecoder;     // 030
extern SentenceDecoder HeardStationDecoder;         // 033
extern SentenceDecoder BeaconSettingsDecoder;       // 034
extern SentenceDecoder UnitIdentificationDecoder;   // 035
extern SentenceDecoder SelfSurveyDecoder;           // 036
extern SentenceDecoder NmeaFormatDecoder;           // 037
extern SentenceDecoder SatSelectionDecoder;         // 039
extern SentenceDecoder BeaconAlmanacDecoder;        // 040
extern SentenceDecoder UserBeaconAlmanacDecoder;    // 041
extern SentenceDecoder DiffOutputDecoder;           // 050
extern SentenceDecoder OscillatorOffsetDecoder;     // 052
extern SentenceDecoder DiffInputDecoder;            // 053
extern SentenceDecoder ModulatorSettingsDecoder;    // 060
extern SentenceDecoder ModulatorErrorDecoder;       // 061
extern SentenceDecoder PortConfigDecoder;           // 070
extern SentenceDecoder PortAssignmentDecoder;       // 071
extern SentenceDecoder RawOutputDecoder;            // 074
extern SentenceDecoder ChannelStatusDecoder;        // 100
extern SentenceDecoder AcknowledgementDecoder;      // 101
extern SentenceDecoder SatHealthTextsDecoder;       // 502
extern SentenceDecoder NavConfigDecoder;            // 523
extern SentenceDecoder OldRawOutputDecoder;         // 524
extern SentenceDecoder RawFormatDecoder;            // 527
extern SentenceDecoder WarmStartDecoder;            // 532
extern SentenceDecoder DateDecoder;                 // 533

// The integrity monitor's look at every port 0 sentence in the IM program,
// after its decoder; 0 until the monitor sets it.
typedef void (*ImSentenceFn)(int id, const char* text, char* fields[], int count);
extern ImSentenceFn ImSentenceSeam;
// Whole-program fuzz runs: called when sentence id has been dispatched, its
// decoder has run and the changed fields of the open forms are looked at
// again (the fuzz harness checks there that they kept the operator's values).
extern void (*SentenceDoneSeam)(int id);
