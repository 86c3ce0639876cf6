// The command line: options start with "--" ("-h" and "-V" are short for
// --help and --version; any other word with one dash is a bad option), "--"
// ends them, everything else is the replay-file list. The environment
// CDU_COM1..CDU_COM4 also sets the devices; an option wins. A device name
// that could never be opened (tcp: without a port, an unknown sim: product)
// is a bad option. --nmea-out=DEST (repeatable) names the standard NMEA
// outputs; CDU_NMEA_OUT gives them, separated by blanks, when no option does.
#pragma once
#include "platform/nmeadest.h"

enum { OPT_DEVICE_MAX = 512, OPT_REPLAY_MAX = 2, OPT_SET_MAX = 64 };
enum { OPT_OK = 1, OPT_ERROR = 0, OPT_EXIT = 2 };   // OPT_EXIT: --help or --version done

struct CommandLine {
    char  ComDevice[4][OPT_DEVICE_MAX];   // "" = the default /dev/ttyS0 ..
    int   ComGiven[4];                    // set by option or environment
    char  SettingsFile[OPT_DEVICE_MAX];   // "" = next to the program
    char  PlotPng[OPT_DEVICE_MAX];        // "" = no PNG of the plot
    NmeaDestGiven NmeaOut[NMEA_DEST_MAX];  // the NMEA outputs, in the order given
    int   NmeaOutCount;
    int   Simulate;
    int   Headless;                       // no terminal: boxes become lines on standard error
    int   ShowSettings;                   // print the settings by name and exit
    int   SetCount;                       // --set NAME=VALUE, in their order
    char* Set[OPT_SET_MAX];
    long  ReplayRate;                     // bytes per second; 0 = as fast as possible
    int   ReplayCount;                    // file names after the options
    char* ReplayFiles[OPT_REPLAY_MAX];
};

// Fills line from argv and the environment. On a bad option writes a one-line
// error and the usage to errOut and gives OPT_ERROR; --help and --version
// write to stdOut and give OPT_EXIT.
int  ParseCommandLine(int argc, char** argv, CommandLine* line, const char* program,
                      const char* version, void* stdOut, void* errOut);
void PrintUsage(const char* program, void* out);
// 1: the usage describes the Integrity Monitor program (set before parsing).
extern int UsageForIm;
