// Program entry: the command line, the start-up sequence and the main loop.
#pragma once

int ProgramMain(int argc, char** argv);
