#include "encode/canvas_layout.h"

#include <cstring>

namespace {

bool Multiply(size_t a, size_t b, size_t& out) { return !__builtin_mul_overflow(a, b, &out); }

bool PixelCount(int32_t width, int32_t height, size_t& count) {
    return width > 0 && height > 0 && Multiply(static_cast<size_t>(width), static_cast<size_t>(height), count);
}

}  // namespace

bool CanvasStride(int32_t width, size_t& stride) {
    if (width <= 0) return false;
    uint64_t bytes = (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4;
    if (bytes > SIZE_MAX) return false;
    stride = static_cast<size_t>(bytes);
    return true;
}

bool CanvasBytes(int32_t width, int32_t height, size_t& bytes) {
    size_t stride = 0, rows = 0;
    return height > 0 && CanvasStride(width, stride) && Multiply(stride, static_cast<size_t>(height), rows) &&
           !__builtin_add_overflow(rows, size_t{8}, &bytes);
}

bool MaskPlaneBytes(int32_t width, int32_t height, size_t& bytes) { return PixelCount(width, height, bytes); }

bool GetMaskScratchLayout(int32_t width, int32_t height, MaskScratchLayout& layout) {
    size_t pixels = 0;
    return PixelCount(width, height, pixels) && Multiply(pixels, 4, layout.maskOffset) &&
           Multiply(pixels, 5, layout.totalBytes);
}

void FillCanvas(uint8_t* canvas, int32_t width, int32_t height) {
    size_t stride = 0;
    if (!canvas || height <= 0 || !CanvasStride(width, stride)) return;
    for (int32_t x = 0; x < width; ++x) {
        canvas[3 * x] = 0x80;
        canvas[3 * x + 1] = 0x80;
        canvas[3 * x + 2] = 0x00;
    }
    for (int32_t row = 1; row < height; ++row) std::memcpy(canvas + row * stride, canvas, stride);
}
