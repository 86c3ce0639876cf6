// The integrity monitor's tests run the IM program's registration over the
// receiver harness: truth position 59.9 N, 10.7 E, height 100 m, thresholds
// 15 m, port 0's time settings known (UTC), every data file record captured.
#pragma once
#include "receiver_harness.h"
#include <string>
#include <vector>

extern std::vector<std::string> RecordsWritten;
constexpr double TEST_TRUTH_LAT_DEG = 59.9, TEST_TRUTH_LON_DEG = 10.7, TEST_TRUTH_HEIGHT = 100.0;

// Latitude and longitude (radians) of the point north and east metres from
// the truth position, with the monitor's own flat-earth scale.
double TruthLatPlus(double north);
double TruthLonPlus(double east);
// Hands a sentence "$PXKRG,<id>,<body>" of port 0 to its decoder and then to
// the monitor, as the dispatcher of the IM program does.
void ImReceive(int id, const char* body);

class MonitorTest : public ReceiverTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
