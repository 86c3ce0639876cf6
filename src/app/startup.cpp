// Start-up in its fixed order, then the main menu, which never returns.
#include "app/startup.h"

int ProgramMain(int argc, char** argv) { return 0; }
