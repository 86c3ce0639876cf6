// The settings record and its file: 636 bytes, little-endian, text fields
// NUL-padded, kept next to the program. Also the replay sources and the
// run-time flags derived from the settings.
// Owns SettingsBlock, SettingsDirty, PortInUse, ReplaySource, ReplayActive.
#pragma once
#include <cstdint>
#include <cstdio>
#include "app/mode.h"

enum { SETTINGS_SIZE = 636 };
enum { LOG_CHANNELS = 5 };
// A replay file is fed in pieces of REPLAY_PIECE bytes: a feed never crosses
// the end of a piece (at most 10 bytes a pass unpaced, a piece paced). It is
// read REPLAY_BLOCK bytes at a time, so that the reads are few at full speed.
enum { REPLAY_BLOCK = 16384, REPLAY_PIECE = 128 };
static_assert(REPLAY_BLOCK % REPLAY_PIECE == 0, "a block holds whole pieces");
enum { SETTINGS_PATH_MAX = 4096 };

// The unset marker of a double setting: the most negative finite double.
extern const double SETTING_UNSET;

struct LogFileSettings {
    float   MaxSize;        // megabytes; 0 means no limit
    uint8_t Logging;        // 0 No, 1 Yes
    char    File[41];
    int16_t Reserved;       // 3
};

// In memory with natural alignment; SettingsToBytes/SettingsFromBytes map it
// to the file's byte offsets.
struct SettingsBlock {
    LogFileSettings Log[LOG_CHANNELS];   // 0
    uint8_t DisplayType;                 // 240: 0 Monochrome, 1 Color
    uint8_t Reserved241;
    int16_t CduPort;                     // 242
    int16_t DataPort;                    // 244
    int16_t CduBaud;                     // 246
    int16_t DataBaud;                    // 248
    int16_t DataOnControlPort;           // 250
    int16_t AutoWarnings;                // 252
    int16_t WarningDelay;                // 254
    int16_t RepeatInterval;              // 256
    double  TruthHeight;                 // 258
    double  HorizontalThreshold;         // 266
    double  VerticalThreshold;           // 274
    char    DialString[75];              // 282
    char    Password1[13];               // 357
    char    Password2[14];               // 370
    int16_t ModemMode[2];                // 384 port 0 (always 0), 386 Dial mode of port 1
    int16_t DialTimeout;                 // 388
    int16_t MaxRetries;                  // 390
    char    ModemControlString[75];      // 392
    char    AlmanacFile[2][40];          // 467, 507
    uint8_t EnableDebug;                 // 547
    double  WayPointLat;                 // 548
    double  WayPointLon;                 // 556
    uint8_t WayPointDisplay;             // 564
    uint8_t Reserved565;
    double  TruthLat;                    // 566
    double  TruthLon;                    // 574
    int32_t Scale;                       // 582
    char    VersionText[10];             // 586
    char    StationName[40];             // 596
};

extern SettingsBlock Settings;
extern uint8_t  SettingsDirty;
extern uint8_t  PortInUse[2];
extern int      DebugEnabled;            // run-time copy of EnableDebug
extern double   TruthCosLat;             // cosine of the truth / plot centre latitude
extern char     SettingsFileName[SETTINGS_PATH_MAX];
extern int      LogDrive[LOG_CHANNELS];

struct ReplaySourceRec {
    uint8_t Active;
    int     File;                 // -1 after the end of the file was reached
    unsigned char Buffer[REPLAY_BLOCK];
    char    Name[40];
    int16_t Position;
    int16_t Count;
    int16_t Fed;
    char    Path[SETTINGS_PATH_MAX];   // the name as opened, for the reopen at the end
};
extern ReplaySourceRec ReplaySource[2];
extern int16_t ReplayActive;

void SettingsDefaults(SettingsBlock* block);
void SettingsToBytes(const SettingsBlock* block, unsigned char out[SETTINGS_SIZE]);
void SettingsFromBytes(SettingsBlock* block, const unsigned char in[SETTINGS_SIZE]);
// Settings file name from the program's own path (or an explicit --settings file).
void BuildSettingsFileName(const char* argv0, const char* explicitFile);
// The same for a program at the resolved path program (tests).
void BuildSettingsFileNameFor(const char* program);
// 1 when the file was read. A file that exists but cannot be read is
// remembered: it is never written over, and ReportSettingsReadFault says why
// once. A file of another size is moved aside to NAME.bad.
int16_t ReadSettings();
int  WriteSettings();
void ReportSettingsReadFault();
// Looks at the settings file without changing anything: 1 with its bytes
// read, 0 when there is no file, -1 when it can not be used (unreadable,
// not a file, another size), with the reason as one line in why.
enum { SETTINGS_FILE_FAULT = -1, SETTINGS_FILE_MISSING = 0, SETTINGS_FILE_READ = 1 };
int  InspectSettingsFile(unsigned char bytes[SETTINGS_SIZE], char* why, int size);
// At exit, after the screen is restored: a damaged file kept as NAME.bad,
// and changed settings that could not be saved, one line each.
void ReportSettingsAtExit(FILE* out);
void ApplySettings();
void OpenReplayFiles(int count, char** names);
void SetDisplayMode(int layout);
// A typed file name without blanks, made absolute only when that fits the
// limit characters of the field it was typed in; 0 (with the error box, which
// says the limit) for a name that does not fit even as typed, and for an
// empty one. name needs room for limit + 1 bytes.
int  NormaliseFileName(char* name, int limit);
