// Periodic output commands and data polling. The Periodic table of each port
// is a stack of "add sentence n to the output list every k s" (or remove it)
// commands, sent by the transmit scheduler one at a time when the port has
// nothing else pending. GETDATA asks the addressed unit for the sentences a
// screen needs and waits, with a "Please wait" box, until they arrived.
// Owns the Periodic table (one per port, ten entries).
#pragma once
#include <cstdint>

enum { PERIODIC_ENTRIES = 10 };
enum { GETDATA_MAX = 6 };
constexpr double GETDATA_BOX_DELAY_S = 2.0;
constexpr double GETDATA_LIMIT_S = 45.0;

struct PeriodicEntry {
    int16_t Id;
    int16_t Interval;        // seconds; 0 or less removes the sentence from the output list
};
struct PeriodicTable {
    int16_t       Count;
    PeriodicEntry Entries[PERIODIC_ENTRIES];
};
extern PeriodicTable PeriodicTables[2];

struct GetDataExclusion { int16_t Id; uint16_t UnitTypes; };
enum { GETDATA_EXCLUSIONS = 8 };
extern const GetDataExclusion GetDataExclusions[GETDATA_EXCLUSIONS];
extern const char* const RequestStateNames[4];

void    Periodic(int id, int interval, int port);
// The body of the output-list command (sentence 007) for an entry.
void    PeriodicCommandBody(const PeriodicEntry* entry, char* out, int size);
// count texts, each a sentence number in decimal ("004"); addresses CurrentPort.
int16_t GETDATA(int count, ...);
