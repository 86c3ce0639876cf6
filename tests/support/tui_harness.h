// Helpers for tests that drive forms and field editors on the headless
// console: keys fed at chosen times of the manual clock, reading cells and
// colours back, and a probe that runs inside every background cycle.
#pragma once
#include <cstdint>
#include <string>

// Clears the key queue, the push-back stack and the timed keys.
void HarnessDrainKeys();
// Queues keys now; a key list ends with 0.
void HarnessKeys(const int* keys);
// Queues keys once the manual clock has advanced by afterMs from now (a box
// that first discards waiting keys still gets them). A list ends with 0; up
// to four lists may wait at once.
void HarnessKeysLater(const int* keys, int afterMs);
// Called in every background cycle while set (after the timed keys).
extern void (*HarnessProbe)();
// Installs the cycle hook; TearDown puts the previous one back.
void HarnessStart();
void HarnessStop();
// The common start of a form or editor test: receiver state and debug off,
// colour scheme, a clear full screen, fatal errors recorded without waiting,
// no keys waiting, the cycle hook installed and the clock read.
void HarnessUiSetUp();

std::string ScreenText(int row, int col, int count);
// The attribute byte of a cell, and the one that a colour slot gives.
int CellAttr(int row, int col);
int SlotAttr(int slot);
int64_t HarnessMillis();
