// PNG files of indexed-colour images (the plot's graphics frame), written
// with libpng through a temporary file and a rename, so that a failed write
// never leaves a damaged file in place of a good one.
#pragma once
#include <cstdint>

// Writes width x height colour indices (row by row) with a palette of
// colours entries of 8-bit red, green and blue. Gives 1 on success, else 0
// with the reason (the system's text for a failed write) in message.
int PlatWritePng(const char* path, const uint8_t* pixels, int width, int height,
                 const uint8_t (*palette)[3], int colours, char* message, int size);
