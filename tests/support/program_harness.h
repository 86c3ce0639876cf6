// Whole-program tests: the program as just started, before each test's own
// StartUp, whatever an earlier test in the same process left behind.
#pragma once

// Rings allocated, the manual clock at 0, no key queued, both ports closed,
// fresh simulated units, no unit known and no send, query or sentence under way.
void FreshProgramState();
