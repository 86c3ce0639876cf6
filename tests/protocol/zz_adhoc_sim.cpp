/*
 * Runs start-up and then 1500 background cycles against the simulated unit "sim:2612" on port 0,
 * and prints the identification, each sentence sent and how full the tables are; it checks
 * nothing, so its output has to be read.
 */
#include "proto_harness.h"
#include "app/cycle.h"
#include "app/settings.h"
#include "protocol/Request.h"
#include "protocol/periodic.h"
#include "receiver/ident.h"
#include "receiver/state.h"
#include "serial/uart.h"
TEST_F(ProtocolTest, AdhocSim) {
    SetPortDevice(0, "sim:2612");
    Settings.CduPort = 0; Settings.DataPort = 2;
    ApplySettings();
    SetupPorts();
    CycleStepMs = 20;
    EstablishComm(0);
    printf("identified %d type %x sw %s prod %s identstate %d\n", UnitIdent[0].Identified, UnitState[0].UnitType, UnitIdent[0].Software, UnitIdent[0].Product, IdentState[0]);
    for (int i = 0; i < 1500; i++) BackgroundCycle();
    for (auto& s : Sent[0]) printf("%s", s.c_str());
    printf("HW %d periodic %d req %d t=%.1f\n", SendTable[0].HighWater, PeriodicTables[0].Count, Request[0].HighWater, timenow);
    RestorePortByIndex(0);
}
