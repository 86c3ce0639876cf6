// The per-port receiver state and the field scanners that every decoder uses.
#include "receiver/state.h"
#include "app/mode.h"

UnitStateRec UnitState[2] = {
    {0, 0, 0, 0, 0.0, 1, 0, 4, UT_ALL},
    {0, 0, 0, 0, 0.0, 1, 0, 4, UT_ANY_REF},
};
int16_t CurrentPort;
uint8_t ResultsOnControlPort[2];
uint8_t PredictedOnControlPort[2];

void ReceiverStateInit() {
    for (int p = 0; p < 2; p++) {
        UnitState[p] = UnitStateRec{};
        UnitState[p].CommLost = 1;
        UnitState[p].Dynamics = 4;
        ResultsOnControlPort[p] = 0;
        PredictedOnControlPort[p] = 0;
    }
    UnitState[0].UnitType = ImMode ? UT_ANY_NAV : UT_ALL;
    UnitState[1].UnitType = UT_ANY_REF;
    CurrentPort = 0;
}
