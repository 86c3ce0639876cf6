// Send slots and the query table: every sentence to a unit is queued here
// and resent every 2 s until sentence 101 answers it; every sentence asked of
// a unit is queried with "$CDGPQ,nnn" every 2 s until it arrives. Also how
// communication with a unit is (re)established and its initial requests.
// Owns SendTable and Request (one of each per port, ten entries each),
// IdentState and EphemerisPending.
#pragma once
#include <cstdint>
#include "protocol/framing.h"

enum { SEND_SLOTS = 10, REQUEST_ENTRIES = 10 };
enum { ACK_REASONS = 8 };
// Timing of the protocol, in seconds.
constexpr double RETRANSMIT_INTERVAL_S = 2.0;   // resend and query interval
constexpr double WAIT_MESSAGE_DELAY_S = 2.0;    // before a waiting box appears
constexpr double ESTABLISH_LIMIT_S = 15.0;      // identification during communication start-up
constexpr float  REJECTION_SHOW_S = 30.0f;      // a rejection message closes by itself after this

// SendSlot.State
enum { SLOT_FREE = 0, SLOT_QUEUED = 1, SLOT_AWAITED = 2, SLOT_ANSWERED = 3 };
// RequestEntry.State
enum { REQ_FREE = 0, REQ_QUERY = 1, REQ_AWAITED = 2, REQ_ARRIVED = 3 };

struct SendSlot {
    uint8_t State;
    uint8_t Result;          // the reason code of the acknowledgement; 0 accepted
    int16_t Id;
    double  DueTime;         // timenow of the next transmission
    char    Text[SENTENCE_SIZE];
};
struct SendSlotTable {
    int16_t  HighWater;      // slots from the start that may be in use
    SendSlot Slots[SEND_SLOTS];
};

struct RequestEntry {
    int16_t Id;
    int16_t State;
    double  DueTime;
};
struct RequestTable {
    int16_t      HighWater;
    RequestEntry Entries[REQUEST_ENTRIES];
};

extern SendSlotTable SendTable[2];
extern RequestTable  Request[2];
// 0 identified or given up; 1 identification requested; 2 ask again with the
// next sentence the unit sends.
extern int16_t IdentState[2];
extern uint8_t EphemerisPending[2];
extern int16_t AckBoxOpen;              // a rejection message is on screen
extern int16_t EstablishRunning;        // EstablishComm is under way
extern const char* const AckReasonTexts[ACK_REASONS];

SendSlot*     SendPXK(int port, int id, const char* body);
int16_t       SendAndWait(int id, const char* body, double seconds, int port);
RequestEntry* RequestSentence(int port, int id);
int           MarkRequested(int port, int id);
void          TransmitScheduler();
void          ClearUnitTables(int port);
void          RequestIdentification(int port);
void          EstablishComm(int port);
void          InitialRequests(int port);
void          RequestEphemeris(int port);
// The reason text of an acknowledgement code, with the code or the sentence
// number (reason 6, from field 4) filled in; into out of size bytes.
void          AckReasonText(int code, const char* sentenceId, char* out, int size);

// Acknowledgement sentence 101, for either port.
void DecodeAcknowledgement(const char* line, char* fields[], int count, int flags, int port);

// Seams to later parts of the program; each is a no-op until its part sets it.
// Writes a sent sentence (its "$" already made ">") to log channel 0 or 2.
extern void (*SentLogHook)(int channel, const char* text, int length);
// Asks the port's unit for its ephemeris data (sentence 027 or 074).
extern void (*SendEphemerisHook)(int port);
