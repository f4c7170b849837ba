// 32-bit pixels (blue, green, red, unused) to 24-bit ones: the grab's surface holds the screen's
// own depth, and the frame buffers hold 24-bit lines.
#pragma once
#include <cstdint>

// Writes 3 x w bytes to d from the 4 x w bytes at s.
void NarrowRow32To24(uint8_t* d, const uint8_t* s, int32_t w);
