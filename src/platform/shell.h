// Running the command interpreter with the terminal handed over to it.
#pragma once

// Runs program (argument 0 is its own path) and waits for it to end. Gives 1
// when it ran, 0 with errno set when it could not be started.
int PlatRunProgram(const char* program);
