// Test entry: the headless console and the manual clock for every test program.
#include <gtest/gtest.h>
#include "app/mode.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "simdevice.h"

int16_t ImMode = 0;

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    SimDevicesInit();
    PlatClockStart();
    PlatClockManual(1);
    ConStart(CON_BACKEND_HEADLESS);
    return RUN_ALL_TESTS();
}
