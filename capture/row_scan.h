// Row comparison of the change detection: scanners over the pixel bytes of two 24-bit lines
// (3 bytes a pixel; the alignment bytes at the end of a line are never looked at), and the
// comparison of one grabbed window row with the same row of the bottom-up reference frame.
#pragma once
#include <cstdint>

// Column of the first pixel whose bytes differ between lines a and b of c pixels; c when all are
// equal; 0 for c <= 0.
int32_t FindFirstDiff(const uint8_t* a, const uint8_t* b, int32_t c);

// aEnd and bEnd point just past the last pixel byte of their lines. Column of the last pixel whose
// bytes differ; 0 when none does (or c <= 0).
int32_t FindLastDiff(const uint8_t* aEnd, const uint8_t* bEnd, int32_t c);

// Bytes per line of a 24-bit image of `width` pixels, padded to a multiple of 4.
inline int32_t Stride24(int32_t width) { return ((width * 24 + 31) / 32) * 4; }

// Geometry of a whole-window frame in the screen image layout (bottom-up, stride bytes a line).
struct FrameGeometry {
    int32_t width;
    int32_t height;
    int32_t stride;
};

// Compares line (a grabbed copy of window row `row`, full width) with that row of frame.
// Returns 1 and the first and last changed columns (inclusive) when they differ; 0 and leaves
// left and right untouched when they are equal.
int CompareFrameRow(const FrameGeometry& g, const uint8_t* frame, const uint8_t* line, int32_t row, int32_t& left,
                    int32_t& right);
