// The receiver settings screens and their sentence builders.
#pragma once

// Puts this subsystem's routines into the program's seams (decoders, menu
// actions, background-cycle hooks). Run once at start-up, after the receiver
// data's own registration and before the settings are read.
void ScreensInit();
