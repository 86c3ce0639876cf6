// The decoders of the sentences that feed the status windows, the plot and
// the integrity monitor: receiver status (000), navigation parameters (004),
// beacon receiver status (014) and settings (034), dilutions (022), position
// (023), oscillator offset (052), channel status (100) and date (533). Each
// updates the receiver state and writes its values into the cells of the top
// window or the open screen, for the addressed unit only and never while the
// receive rings are backed up. Also the start-up routine that puts the
// receiver data's routines into the program's seams.
#pragma once

void DecodeReceiverStatus(const char* line, char* fields[], int count, int flags, int port);   // 000
void DecodeNavParameters(const char* line, char* fields[], int count, int flags, int port);    // 004
void DecodeBeaconStatus(const char* line, char* fields[], int count, int flags, int port);     // 014
void DecodeDilutions(const char* line, char* fields[], int count, int flags, int port);        // 022
void DecodePosition(const char* line, char* fields[], int count, int flags, int port);         // 023
void DecodeBeaconSettings(const char* line, char* fields[], int count, int flags, int port);   // 034
void DecodeOscillatorOffset(const char* line, char* fields[], int count, int flags, int port); // 052
void DecodeChannelStatus(const char* line, char* fields[], int count, int flags, int port);    // 100
void DecodeDate(const char* line, char* fields[], int count, int flags, int port);             // 533

// Registers this subsystem's decoders with the dispatcher and its windows
// with the background cycle, the display switch, the identification, the F2
// key and the main menu. Run once at start-up, before the first sentence and
// the first menu.
void ReceiverInit();

// Enters a port 0 position into the navigation plot (with the decoder's
// flags); called only for a usable position. A no-op until the plot sets it.
extern void (*PlotPointHook)(double latitude, double longitude, int flags);
