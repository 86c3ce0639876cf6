// The simulated unit's own ports, as its port settings (070) and port roles
// (071) say: which port is its link to the PC and at what rate it talks
// there, and whether its equipment port is that same port.
#include <cstdio>
#include <cstdlib>
#include "siminternal.h"
#include "simunit.h"

int SimRolePort(const SimUnit* unit, int role) {
    SimStored* s = SimFindStored(unit, 71);
    if (!s) return 0;
    char f[8];
    SimGetField(s->Body, role - 1, f, sizeof f);
    int port = atoi(f);
    return port >= 1 && port <= 4 ? port : 0;
}

long SimUnitLinkRate(const SimUnit* unit) {
    int port = SimRolePort(unit, 1);
    SimStored* s = SimFindStored(unit, 70);
    if (!port || !s) return 0;
    char f[16];
    SimGetField(s->Body, 3 * (port - 1), f, sizeof f);
    return atol(f);
}

void SimUnitSetHostRate(SimUnit* unit, long baud) { unit->HostRate = baud; }

int SimLinkOutOfStep(const SimUnit* unit) {
    if (!unit->HostRate) return 0;
    long link = SimUnitLinkRate(unit);
    return link && link != unit->HostRate;
}

int SimEquipmentOnLink(const SimUnit* unit) {
    int equipment = SimRolePort(unit, 5);
    return equipment && equipment == SimRolePort(unit, 1);
}
