// The "sim:PRODUCT[,OPTION...]" device kind: simulated units behind the PC
// ports, plugged into the platform's device table. A unit lives for the whole
// run, as a real unit on its cable does: closing and opening the port again
// (Restart, a baud change) finds the same unit, running, with its settings.
#pragma once

struct SimUnit;

// Registers the kind with the device table; call once at start-up, before
// any port is set up. Later calls do nothing.
void SimDevicesInit();
// Forgets every unit that no port has open, so that a test starts from
// fresh units.
void SimDevicesForget();
// The unit behind row i of the device table (0 when the row is free), for
// every i below SIM_DEVICE_ROWS: whole-program fuzz runs keep the units'
// state with the program's and put it back before each run.
enum { SIM_DEVICE_ROWS = 8 };
SimUnit* SimDeviceUnit(int row);
