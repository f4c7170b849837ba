// 32-bit pixels (blue, green, red, unused) to 24-bit ones: the grab's surface holds the screen's
// own depth, and the frame buffers hold 24-bit lines.
#pragma once
#include <cstdint>

// A 32-bit picture: bottom-up lines of 4 bytes a pixel, `stride` bytes apart.
struct Picture32 {
    const uint8_t* bits;
    int32_t stride;
};

// Writes 3 x w bytes to d from the 4 x w bytes at s.
void NarrowRow32To24(uint8_t* d, const uint8_t* s, int32_t w);
