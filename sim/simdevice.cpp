// The simulated units behind "sim:" devices, and their data ports behind
// "simdata:" devices. Owns SimDevices (SIM_DEVICES_MAX units, each with the
// device name it was opened by). Opening a name takes the first unit of that
// name that no port has open, else makes a new one; closing leaves the unit
// running. A data port opens on the unit of that name (made, unopened, when
// there is none yet), so that "sim:2612" and "simdata:2612" are the control
// and data ports of one unit. What a unit sent while its port was closed is
// lost, as on a real line.
#include "simdevice.h"
#include "platform/serialdev.h"
#include "simunit.h"
#include <cstdio>
#include <cstring>

// Two ports, each of which may be switched among the four port choices:
// room for a unit on every choice, twice over.
enum { SIM_DEVICES_MAX = SIM_DEVICE_ROWS };
enum { SIM_ADDRESS_MAX = 128 };     // the model text a unit takes
enum { DISCARD_CHUNK = 512 };

struct SimDevice {
    char     Address[SIM_ADDRESS_MAX];
    SimUnit* Unit;          // 0: free
    int      Open;
    int      Reopened;      // drop what it sent while closed, at its next step
    int      DataOpen;      // its data port is open (the handle is the row)
    int      DataReopened;
};

static SimDevice SimDevices[SIM_DEVICES_MAX];

static void SetError(char* err, int errSize, const char* text) {
    if (err && errSize > 0) snprintf(err, errSize, "%s", text);
}

static SimDevice* DeviceOfUnit(void* handle) {
    for (int i = 0; i < SIM_DEVICES_MAX; i++)
        if (SimDevices[i].Unit && SimDevices[i].Unit == handle) return &SimDevices[i];
    return 0;
}

// A row for a new unit: a free one, else the one of a closed unit, dropped.
static SimDevice* RowForNewUnit() {
    for (int i = 0; i < SIM_DEVICES_MAX; i++)
        if (!SimDevices[i].Unit) return &SimDevices[i];
    for (int i = 0; i < SIM_DEVICES_MAX; i++) {
        SimDevice* d = &SimDevices[i];
        if (d->Open || d->DataOpen) continue;
        SimUnitDestroy(d->Unit);
        d->Unit = 0;
        return d;
    }
    return 0;
}

// A new unit in a row of its own, under its name, not yet open.
static SimDevice* NewUnitRow(const char* address, char* err, int errSize) {
    SimUnit* unit = SimUnitCreate(address, err, errSize);
    if (!unit) return 0;
    SimDevice* d = RowForNewUnit();
    if (!d) {
        SimUnitDestroy(unit);
        SetError(err, errSize, "too many simulated units");
        return 0;
    }
    memset(d, 0, sizeof *d);
    snprintf(d->Address, sizeof d->Address, "%s", address);
    d->Unit = unit;
    return d;
}

static int SimCheck(const char* address, char* err, int errSize) {
    if (strlen(address) >= SIM_ADDRESS_MAX) { SetError(err, errSize, "simulated unit name too long"); return 0; }
    SimUnit* unit = SimUnitCreate(address, err, errSize);
    if (!unit) return 0;
    SimUnitDestroy(unit);
    return 1;
}

static void* SimOpen(const char* address, char* err, int errSize) {
    if (strlen(address) >= SIM_ADDRESS_MAX) { SetError(err, errSize, "simulated unit name too long"); return 0; }
    for (int i = 0; i < SIM_DEVICES_MAX; i++) {
        SimDevice* d = &SimDevices[i];
        if (d->Unit && !d->Open && strcmp(d->Address, address) == 0) {
            d->Open = 1;
            d->Reopened = 1;
            return d->Unit;
        }
    }
    SimDevice* d = NewUnitRow(address, err, errSize);
    if (!d) return 0;
    d->Open = 1;
    return d->Unit;
}

static void SimClose(void* handle) {
    if (SimDevice* d = DeviceOfUnit(handle)) d->Open = 0;
}

// After a reopen: the unit runs on to now, and what it sent meanwhile went
// down a line that nobody listened to.
static void CatchUp(SimDevice* d, double now) {
    if (!d->Reopened) return;
    d->Reopened = 0;
    char lost[DISCARD_CHUNK];
    while (SimUnitStep(d->Unit, now, lost, sizeof lost) == (int)sizeof lost) {
    }
}

static void SimInput(void* handle, double now, const char* bytes, int count) {
    SimDevice* d = DeviceOfUnit(handle);
    if (!d) return;
    CatchUp(d, now);
    SimUnitAdvance(d->Unit, now);   // the device is stepped only when due: bring it to now first
    SimUnitInput(d->Unit, bytes, count);
}

static int SimOutput(void* handle, double now, char* out, int cap) {
    SimDevice* d = DeviceOfUnit(handle);
    if (!d) return 0;
    CatchUp(d, now);
    return SimUnitStep(d->Unit, now, out, cap);
}

// The modem lines: a unit behind a simulated modem hangs up when DTR drops
// and reports its carrier; any other unit always has carrier.
static int SimCarrier(void* handle) { return SimUnitCarrier((SimUnit*)handle); }
static void SimSetDTR(void* handle, int on) { SimUnitSetDTR((SimUnit*)handle, on); }

// The unit's next periodic output, so that an idle program sleeps until then.
static double SimNextDue(void* handle) { return SimUnitNextDue((SimUnit*)handle); }

static void SimSetRate(void* handle, int baud) { SimUnitSetHostRate((SimUnit*)handle, baud); }

static const SerDevKindOps SimKind = {
    "sim:", SimCheck, SimOpen, SimClose, SimInput, SimOutput, SimCarrier, SimSetDTR, SimNextDue, SimSetRate,
};

// ---- data ports: the handle is the unit's row ----

// The unit of that name whose data port is free: the one a port has open
// first (the control port of the same unit), else any, else a new one.
static void* DataOpen(const char* address, char* err, int errSize) {
    if (strlen(address) >= SIM_ADDRESS_MAX) { SetError(err, errSize, "simulated unit name too long"); return 0; }
    SimDevice* found = 0;
    for (int i = 0; i < SIM_DEVICES_MAX; i++) {
        SimDevice* d = &SimDevices[i];
        if (!d->Unit || d->DataOpen || strcmp(d->Address, address) != 0) continue;
        if (!found || (d->Open && !found->Open)) found = d;
    }
    if (found) found->DataReopened = 1;
    else if (!(found = NewUnitRow(address, err, errSize))) return 0;
    found->DataOpen = 1;
    return found;
}

static SimDevice* DataRow(void* handle) {
    SimDevice* d = (SimDevice*)handle;
    return d && d->Unit && d->DataOpen ? d : 0;
}

static void DataClose(void* handle) {
    if (SimDevice* d = DataRow(handle)) d->DataOpen = 0;
}

// A data port takes no input: the unit hears the PC on its control port.
static void DataInput(void*, double, const char*, int) {}

static int DataOutput(void* handle, double now, char* out, int cap) {
    SimDevice* d = DataRow(handle);
    if (!d) return 0;
    if (d->DataReopened) {
        d->DataReopened = 0;
        char lost[DISCARD_CHUNK];
        while (SimUnitStepData(d->Unit, now, lost, sizeof lost) == (int)sizeof lost) {
        }
    }
    return SimUnitStepData(d->Unit, now, out, cap);
}

static int DataCarrier(void*) { return 1; }
static void DataSetDTR(void*, int) {}

static double DataNextDue(void* handle) {
    SimDevice* d = DataRow(handle);
    return d ? SimUnitNextDueData(d->Unit) : 1e300;
}

static const SerDevKindOps SimDataKind = {
    "simdata:", SimCheck, DataOpen, DataClose, DataInput, DataOutput, DataCarrier, DataSetDTR, DataNextDue, 0,
};

void SimDevicesInit() {
    SerDevRegisterKind(&SimKind);
    SerDevRegisterKind(&SimDataKind);
}

void SimDevicesForget() {
    for (int i = 0; i < SIM_DEVICES_MAX; i++) {
        SimDevice* d = &SimDevices[i];
        if (!d->Unit || d->Open || d->DataOpen) continue;
        SimUnitDestroy(d->Unit);
        d->Unit = 0;
    }
}

SimUnit* SimDeviceUnit(int row) { return row >= 0 && row < SIM_DEVICES_MAX ? SimDevices[row].Unit : 0; }
