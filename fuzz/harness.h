// The whole program under a fuzzer: the real start-up, the real main menu and
// background cycle, the headless console and the test clock. Outside input
// comes in as a script: bytes that the units send on each port (through a
// "fuzz:" device behind the port, so that they take the device's way into
// the rings), keys that an operator presses, and a settings file or replay
// files. An operator plays the person at the keyboard: he presses the
// script's keys one by one, answers every box with Esc once the script is
// done, and the run ends at the main menu.
// The program starts once: a run whose start-up the script does not change
// begins from a kept image of the started program (snapshot.h), taken after
// a start-up with silent units (fuzz: devices) or with the simulated units
// (sim:); any other run starts the program as a fresh process would.
// Every finding aborts: a sanitizer report, the floating-point trap (armed as
// the program arms it) and any internal error page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One port's bytes, sent once the operator has pressed KeysBefore keys of
// the script: every chunk that may be sent is in the ring at the next pass.
struct FuzzChunk { int Port; std::string Bytes; size_t KeysBefore = 0; };

struct FuzzScript {
    std::vector<FuzzChunk> Chunks;         // to the ports, in order
    std::vector<int> Keys;                 // key codes; 3 asks for the exit as Ctrl-C does
    int  AutoAcknowledge = 0;              // the units acknowledge every sentence sent (101)
    int  SimulatedUnits = 0;               // sim: units behind the ports instead of fuzz: devices
    int  FirstRun = 0;                     // no settings file: the first-run PC setup opens
    const std::string* SettingsFile = 0;   // written as the settings file (any size); 0: defaults
    std::vector<std::string> ReplayFiles;  // written and named on the command line
    int  IdleLimit = 30000;                // idle waits after which the run ends anyway
    int  MinIdle = 0;                      // idle waits before the run may end (replays)
    int  ColdStart = 0;                    // the start-up too meets the script (keys, bytes)
    // How the units answer the sentences the program sends, one byte per
    // sentence in turn, round again when used up (bits 0-1: 0 silent, 1 and 3
    // acknowledged, 2 refused with reason 1 + bits 2-4); empty: as
    // AutoAcknowledge says.
    std::string Replies;
    // A field of an open form marked changed must keep the operator's value
    // through every sentence the decoders take (a finding when it does not).
    int  CheckChangedFields = 0;
};

// Once per process: a sandbox folder as the current folder, the environment
// (shell, printer, home), the headless console, the test clock, the rings,
// the simulated and fuzz device kinds, and the abort on an internal error.
void FuzzInit();
// Runs the program on the script, from the started image or a fresh start,
// to the end of the script.
void FuzzRunProgram(const FuzzScript& script);
// How the last run began: 1 from the started image, 0 from a fresh start.
int FuzzLastRunWarm();
// Runs after every start-up, before the main menu (the planted faults of
// the harness test put themselves in here).
extern void (*FuzzAfterStartUpHook)();
// The program's floating-point traps armed (for targets that call routines
// directly) and taken off again (around the fuzzer's own work).
void FuzzArmTraps();
void FuzzDisarmTraps();

// The key that a script byte stands for: every key the program knows
// (arrows, Tab, Enter, Esc, function keys, ...) and the printable characters.
int FuzzKeyOfByte(uint8_t b);
// Puts correct checksums into every "$...*hh" of text, so that mutated
// sentences still pass the check and reach their decoders.
void FuzzRepairChecksums(std::string* text);
