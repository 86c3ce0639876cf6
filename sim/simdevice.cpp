// The simulated units behind "sim:" devices. Owns SimDevices (SIM_DEVICES_MAX
// units, each with the device name it was opened by). Opening a name takes
// the first unit of that name that no port has open, else makes a new one;
// closing leaves the unit running. What a unit sent while its port was
// closed is lost, as on a real line.
#include "simdevice.h"
#include "platform/serialdev.h"
#include "simunit.h"
#include <cstdio>
#include <cstring>

// Two ports, each of which may be switched among the four port choices:
// room for a unit on every choice, twice over.
enum { SIM_DEVICES_MAX = 8 };
enum { SIM_ADDRESS_MAX = 128 };     // the model text a unit takes
enum { DISCARD_CHUNK = 512 };

struct SimDevice {
    char     Address[SIM_ADDRESS_MAX];
    SimUnit* Unit;          // 0: free
    int      Open;
    int      Reopened;      // drop what it sent while closed, at its next step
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
        if (d->Open) continue;
        SimUnitDestroy(d->Unit);
        d->Unit = 0;
        return d;
    }
    return 0;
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
    SimUnit* unit = SimUnitCreate(address, err, errSize);
    if (!unit) return 0;
    SimDevice* d = RowForNewUnit();
    if (!d) {
        SimUnitDestroy(unit);
        SetError(err, errSize, "too many simulated units");
        return 0;
    }
    snprintf(d->Address, sizeof d->Address, "%s", address);
    d->Unit = unit;
    d->Open = 1;
    d->Reopened = 0;
    return unit;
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

void SimDevicesInit() { SerDevRegisterKind(&SimKind); }

void SimDevicesForget() {
    for (int i = 0; i < SIM_DEVICES_MAX; i++) {
        SimDevice* d = &SimDevices[i];
        if (!d->Unit || d->Open) continue;
        SimUnitDestroy(d->Unit);
        d->Unit = 0;
    }
}
