// A kept image of the program's state, put back before each run of a
// whole-program fuzz target, so that a run starts from the program as its
// start-up left it without running the start-up again.
// What an image holds: every program-wide record of the system's code (the
// fuzz build gathers the writable data of src/ and sim/ into two sections of
// their own, so that a record added later is kept without a word here), the
// receive rings and the simulated units (both on the heap), and the pixels
// of the screen (copied only after the run drew).
// What it cannot hold, the harness checks: the devices and files that the
// state refers to must still be the ones open when the image was taken.
#pragma once
#include <cstddef>
#include <cstdint>

struct ProgramImage;

ProgramImage* ProgramImageNew();
// Keeps the program's state as it is now.
void ProgramImageTake(ProgramImage* image);
// Puts the kept state back.
void ProgramImagePut(ProgramImage* image);
// Device opens and closes (SerDevOpenings) at the time the image was taken.
uint64_t ProgramImageOpenings(const ProgramImage* image);
// Bytes of program-wide records that a put copies (the two sections).
size_t ProgramImageRecordBytes();
// Where two images differ first, in words (a record's address in the program
// file, as nm shows it; a ring; a unit; the pixels) into what; 0 when they
// are the same.
int ProgramImageDifference(const ProgramImage* a, const ProgramImage* b, char* what, int size);
