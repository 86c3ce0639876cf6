// Entry of the Integrity Monitor program: the Navigator on port 0 and the
// Reference Station on port 1.
#include "app/startup.h"
#include "app/mode.h"
#include "simdevice.h"

int16_t ImMode = 1;

int main(int argc, char** argv) {
    SimDevicesInit();
    return ProgramMain(argc, argv);
}
