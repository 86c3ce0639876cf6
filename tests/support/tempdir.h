// Scratch folders for tests: made in the system's temporary folder and
// removed with everything in them when the test program ends, so that no
// run leaves folders behind.
#pragma once
#include <string>

// A new empty folder "/tmp/cdu-<name>-XXXXXX" (always /tmp: file names in
// the settings hold 40 characters, and the tests' names must fit); gives its
// path, or "" when it could not be made (the test then fails on its use).
// Only the process that made it removes it, so death-test children that end
// by exit() leave it to the test.
std::string TestTempDir(const char* name);

// The whole content of a file, byte for byte; "" when it cannot be read.
std::string FileText(const std::string& path);
