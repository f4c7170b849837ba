// Sizes and fill of the stage's buffers: the canvas (a 24-bit bottom-up screen image), the mask
// plane (a byte per pixel, rows width bytes apart) and the scratch block of one dirty rectangle.
// Every size is checked: false when width or height is not positive or the size does not fit.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes of one canvas row: ((width x 24 + 31) / 32) x 4.
bool CanvasStride(int32_t width, size_t& stride);
// height x stride + 8: the canvas is allocated 8 bytes longer than its rows.
bool CanvasBytes(int32_t width, int32_t height, size_t& bytes);
// width x height.
bool MaskPlaneBytes(int32_t width, int32_t height, size_t& bytes);

// Scratch block of a w x h rectangle: w x h 32-bit pixels (blue, green, red, 0; bottom row first,
// rows w x 4 bytes apart), then its w x h mask bytes (bottom row first, rows w bytes apart).
struct MaskScratchLayout {
    size_t maskOffset;  // w x h x 4: where the mask starts
    size_t totalBytes;  // w x h x 5
};
bool GetMaskScratchLayout(int32_t width, int32_t height, MaskScratchLayout& layout);

// Paints every pixel of a canvas of that size blue 128, green 128, red 0: the first row pixel by
// pixel, every further row copied whole from it.
void FillCanvas(uint8_t* canvas, int32_t width, int32_t height);
