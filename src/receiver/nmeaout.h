// Standard NMEA 0183 output: a unit's position for the programs that read
// standard sentences (gpsd, chart plotters, GIS and time tools). Each
// position sentence (023) of a unit that an output serves completes an
// epoch: GGA, RMC, VTG, GSA and ZDA, and GSV while the unit's channel status
// (100) arrives, built only from what the unit reported, with its time and
// date in UTC. The sentences of one epoch go to NmeaSendHook in one piece.
// Owns NmeaSource (one per port) and the sentence table. Limits: a sentence
// is at most 82 characters with its CR LF (one that would be longer is left
// out, never cut); an epoch is at most NMEA_EPOCH_SIZE bytes.
#pragma once
#include <cstdint>
#include "receiver/state.h"

enum { NMEA_SENTENCE_MAX = 82 };
// Five sentences and four GSV sentences (16 channels) of 82 characters.
enum { NMEA_EPOCH_SIZE = 1024 };

// A channel as the unit last reported it; Prn 0 when the channel has no
// satellite; NOVAL_INT for a value the unit left empty.
struct NmeaChannelRec {
    int16_t Prn, Elevation, Azimuth, Snr;
    uint8_t Used;          // the channel's status says the satellite is used in the fix
    double  Until;         // timenow until which the report counts as current
};

// What one unit reported, as the sentences need it.
struct NmeaSourceRec {
    int32_t TimeMs;                    // time of day as sent (the unit's time mode), ms; -1 none
    int8_t  TimeDecimals;              // decimals of seconds as sent (0..3)
    double  Latitude, Longitude;       // radians, NOVAL_DOUBLE when none
    int8_t  LatDecimals, LonDecimals;  // decimals of minutes as sent (0..6)
    double  Height, Course, Speed;     // metres, degrees, knots; NOVAL_DOUBLE when none
    int8_t  HeightDecimals, CourseDecimals, SpeedDecimals;   // as sent (0..4)
    int16_t NavMode;                   // 023 navigation mode (-1 none)
    int16_t HeightKnown;               // the unit told its height reference (004 or 023)
    double  Hdop, Vdop, Pdop;          // from the last 022; NOVAL_DOUBLE when not given
    int16_t SatsUsed;                  // from the last 000; NOVAL_INT when none
    int16_t Date;                      // UTC GpsDayNumber on the day of DateAnchor; 0 none
    int32_t DateAnchor;                // UTC ms of day at which Date holds; -1 any
    double  ChannelsUntil;             // timenow until which the channel status counts as arriving
    NmeaChannelRec Channels[CHANNEL_COUNT + 1];   // by channel number 1..16
};
extern NmeaSourceRec NmeaSource[2];

// 1 while an output serves the port's unit; the decoders' calls below do
// nothing for a port no output serves.
extern uint8_t NmeaWanted[2];
// Where an epoch's sentences go (the outputs set it); a no-op until then.
extern void (*NmeaSendHook)(int port, const char* text, int length);

// Puts the port's record back to "nothing reported".
void NmeaSourceReset(int port);

// The decoders' calls, for either port, with the sentence's field table
// (field k is fields[k + 1]) as the dispatcher gave it, before any change.
void NmeaTakeStatus(char* fields[], int port);                 // 000
void NmeaTakeHeightReference(int reference, int port);         // 004's reference, when it gave one
void NmeaTakeDilutions(char* fields[], int port);              // 022
void NmeaTakeChannel(char* fields[], int port);                // 100
void NmeaTakeDate(char* fields[], int port);                   // 533
// 023: takes the position and sends the epoch's sentences.
void NmeaTakePosition(char* fields[], int count, int port);

// Builds the sentences of the port's last epoch into out (at least
// NMEA_EPOCH_SIZE bytes) and gives their length. Moves the port's date on
// when its time of day passed midnight.
int NmeaBuildEpoch(int port, char* out);
