// Test harness for the receiver data: the protocol harness's clean state plus
// the receiver's decoders and windows registered, a decoder call with chosen
// flags, and a screen filled with a marker so that a test can tell exactly
// which cells a routine wrote.
#pragma once
#include "proto_harness.h"
#include <string>

// Calls the registered decoder of the sentence "$PXKRG,<id>,<body>" as the
// dispatcher would, but with the given flags.
void DecodeWith(int port, int flags, int id, const char* body);
// Fills the whole screen with ch (in the background colour).
void FillScreen(char ch);
// Number of cells that no longer hold ch.
int  CellsChangedFrom(char ch);
// The text of count cells at (row, col).
std::string CellsAt(int row, int col, int count);

class ReceiverTest : public ProtocolTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
