// The PC setup screens and the About box. PC Setup (CDU program) and PC CDU
// Setup (IM program) edit the PC side of the settings: which serial port
// carries which unit and at what rate, the station name of the title bar, the
// display type and the debug functions; every change takes effect at once and
// marks the settings for saving. The About box shows the program's version
// and release and the identified units.
#pragma once
#include <cstdint>

// The CDU variant; a menu action and the first-run screen of the CDU program.
int PcSetup(int16_t unused);
// The IM variant; a menu action and the first-run screen of the IM program.
int PcCduSetup(int16_t unused);
int AboutBox(int16_t unused);

// The release as the About box shows it, "Dec 07 1993  11:47:12", made from a
// compiler build stamp "Dec  7 1993 11:47:12"; another text is copied as it is.
void FormatReleaseText(char* out, int size, const char* buildStamp);

// Enters the three screens into the menu's action table and the start-up's
// first-run seam (the variant of this program image).
void PcSetupInit();
