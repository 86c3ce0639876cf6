// Entry of the CDU program: one unit, the Navigator, on the CDU port.
#include "app/startup.h"
#include "app/mode.h"
#include "simdevice.h"

int16_t ImMode = 0;

int main(int argc, char** argv) {
    SimDevicesInit();
    return ProgramMain(argc, argv);
}
