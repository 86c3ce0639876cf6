// The link status (F3): a box over the screen with, for each PC port in use,
// its device, rate and framing, whether it is open (a TCP bridge: connected,
// or reconnecting and why), what it received and sent, checksum errors,
// overruns, XOFF, carrier and the age of the last sentence, kept current
// while it is open. Esc closes it.
#pragma once

// Runs the box until Esc (the F3 hot-key popup).
void LinkStatus();
// The text of the box's lines for the ports as they are now, one line per
// row ended by '\n' (tests; the box draws the same lines).
void LinkStatusText(char* out, int size);
