// Leaving the program in order: settings written, ports restored, the
// terminal given back.
#pragma once

[[noreturn]] void ExitProgram();
