// The settings by name, for running without the screen: --show-settings
// prints every setting of the settings file as "name = value" in the units
// and choice names of the forms, grouped as the screens group them; --set
// NAME=VALUE changes one, checked as its form checks it.
#pragma once
#include <cstdio>

// Prints the settings in memory, a "# Screen" line before each group. A
// password shows as asterisks, never in the clear.
void ShowSettings(FILE* out);
// Applies "NAME=VALUE" (or "NAME = VALUE") to the settings in memory. Gives 1
// when it was taken (or changed nothing), 0 with the refusal in message.
int  SetSettingByName(const char* assignment, char* message, int size);
// The text a masked setting shows; given back to --set it keeps the value.
extern const char* const MASKED_VALUE_TEXT;
// The whole command: reads the settings file (a missing one means the
// defaults), applies every --set in order, writes the file when anything
// changed, or prints the settings. Gives the exit status: 0, 1 when the file
// can not be used (it is never written over), 2 when a value was refused (the
// file is left as it was).
int  SettingsCommand(const char* argv0, const char* settingsFile, int show, int count, char** assignments);
