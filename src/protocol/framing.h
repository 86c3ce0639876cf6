// Sentence framing: "$PXKRG," + three-digit number + fields + "*" + two
// upper-case hexadecimal digits + CR LF. Builds sentences with their
// checksum, assembles checked sentences from each port's receive ring
// (reader A), feeds replay files into the rings and chooses which received
// lines belong in the control log.
// Owns the receive line buffer of each port (256 bytes) and reader A's index.
#pragma once
#include <cstdint>

enum { SENTENCE_SIZE = 256 };        // a sentence with its CR LF and NUL fits here
enum { LINE_DISCARD_LENGTH = 255 };  // a line reaching this length is thrown away
enum { REPLAY_FEED_BYTES = 10 };     // bytes fed per call when replay is unpaced

// Builds "$PXKRG,%03i[,body]*hh\r\n" into out (size bytes); gives its length,
// or 0 (with the internal-limit report) when body does not fit.
int16_t makePXK(char* out, int16_t id, const char* body, int size);
// Appends "*hh\r\n" to text of length characters (text starts with "$");
// the checksum covers characters 1 .. length - 1. Gives length + 5.
int AppendChecksum(char* text, int length);
// The two checksum characters' value, or -1 when they are not upper-case hex.
int ChecksumValue(char high, char low);

// Takes bytes from the port's ring and delivers at most one checked sentence
// to the dispatcher. Gives 1 when a complete "$PXKRG," line was handled
// (dispatched or rejected), 0 otherwise.
int AssembleSentences(int port);
// Moves the next replay bytes of the port into its ring.
void ReplayFeed(int port);
// 1 when a received line belongs in the control log of its port.
int16_t DataLogFilter(const char* line, int port);

// Empties the port's line being collected and restarts its replay pace.
void ResetSentenceAssembly(int port);
