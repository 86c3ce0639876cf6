// Whole-program harness for the settings screens: the program started as
// from the command line (headless console, the manual clock) with a
// simulated unit of a chosen model on COM1, an operator who types a key
// script step by step as the screen shows what each step waits for, and the
// sentences the unit received.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct SimUnit;

// One step of the operator: once the screen shows Wait (anywhere) and the
// keys of the step before were all read, the keys are typed (a list ended by
// 0) - but while no box is open, only when no send or fetch waits for the unit.
// A Wait of "@N" instead waits until N seconds of program time have passed
// since the step before was typed (the unit's periodic reports meanwhile).
struct KeyStep {
    const char* Wait;
    int Keys[24];
    void (*Do)() = nullptr;   // run just before the keys are typed; may be null
};

// Field n of a sentence text "$PXKRG,nnn,f1,f2,..." (1 is f1; 0 the number).
std::string FieldOf(const std::string& sentence, int n);

class ScreenTest : public ::testing::Test {
public:
    // The whole screen as text.
    static std::string Screen();

protected:
    void SetUp() override {}
    void TearDown() override;
    // Starts the program against a simulated unit (for example "2612") and
    // lets its start-up exchange finish.
    void StartWith(const char* model);
    // Runs screen with the operator typing steps; the steps end with a row
    // whose Wait is 0. Gives the screen's result.
    int Run(int (*screen)(int16_t), const KeyStep* steps);
    // The "$PXKRG" commands the unit received since the last call (without
    // checksums), the queries and output-list commands of the start-up left out.
    std::vector<std::string> Commands();
    // 1 when row holds text.
    static int RowHas(int row, const char* text);
    // Steps of the script not reached when the screen returned (-1 when the
    // script got stuck and was ended by Esc keys).
    int StepsLeft();

    SimUnit* Unit = nullptr;
    std::string SettingsPath;
    int Seen = 0;
};
