// Logging subsystem internals shared by its files.
#pragma once

#include "app/settings.h"
#include "logging/logging.h"

struct FldDesc;

constexpr double MEGABYTE = 1048576.0;

// The form of the logging screen that is open (set by the screens), for the
// redraw of its Logging field when a channel stops.
extern FldDesc* OpenLoggingForm;
// Whether the channel is logging: its setting is on and its file open.
inline int ChannelLogs(int channel) { return Settings.Log[channel].Logging && LogChannel[channel].Handle >= 0; }
// Redraws a field of a form from the background, leaving the text window,
// the cursor and the colours of the screen's editing as they were.
void RedrawField(const FldDesc* field);
