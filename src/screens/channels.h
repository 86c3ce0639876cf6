// The GPS Channel Status Display: the frame and column headings of the
// Navigator or the Reference Station layout, chosen by the addressed unit's
// type; the channel rows themselves are written by the channel and status
// decoders while the screen waits. Opened from the main menu and by F2.
#pragma once
#include <cstdint>

// Shows the display until the operator presses Escape (other keys beep);
// gives 0. The argument is the menu's and is not used.
int ChannelStatus(int16_t unused);
// The F2 form of the same screen.
void ChannelStatusKey();
// 1 when the addressed unit gets the Navigator layout.
int ChannelStatusNavigatorLayout();
// Draws the frame and headings of the layout for the addressed unit, switching
// the top window's layout first when needed; sets CurrentScreen 1 or 0.
void DrawChannelStatus();
