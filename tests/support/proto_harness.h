// Test harness for the sentence protocol: puts the protocol and receiver state
// back to their start values, feeds bytes into the receive rings, records
// every decoder call and every sentence sent, plays a unit that answers
// chosen sentences, and plays an operator who presses keys at given times.
// Each background cycle advances the manual clock by the chosen step.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct DecodedCall {
    int port, id, count, flags;
    std::string line;                 // text A as the decoder saw it
    std::vector<std::string> fields;  // fields[0 .. count - 1]
    std::string lastField;            // fields[35]
};

struct PressedKey {
    double at;                 // timenow at which the key is pressed
    int key;
    std::string screen;        // the screen just before it was pressed
    int done;
};

extern std::vector<DecodedCall> Decoded;
extern std::vector<std::string> Sent[2];       // as logged, with ">" made "$" again
extern std::vector<PressedKey> Keys;
extern int EphemerisAsked[2];
extern int TitleBarRedraws;
extern int CycleStepMs;                          // clock advance per background cycle

// A complete sentence with checksum and CR LF.
std::string Pxk(int id, const char* body);
// Feeds bytes into the port's ring as the receive thread would (no XON/XOFF).
void FeedRing(int port, const std::string& bytes);
// Delivers one sentence through the real assembly path.
void Receive(int port, const std::string& sentence);
// Records every decoder call (restored by the fixture).
void CaptureDecoders();
// The unit on port answers a sent sentence that starts with prefix, once
// timenow has reached after.
void UnitAnswers(int port, const char* prefix, const std::string& reply, double after = 0);
// Acknowledges every queued send slot as the unit would (sentence 101, code 0).
void AcknowledgeAll(int port);
// The operator presses key once timenow has reached at.
void PressKeyAt(double at, int key);
// Screen text (25 lines of 80) now.
std::string ScreenText();
int  ScreenHas(const std::string& screen, const char* text);

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
