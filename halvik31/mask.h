// The lossless-region mask of one rectangle: the portable routine behind DLCGetLosslessImageMask.
#pragma once
#include <cstdint>

namespace halvik {

enum class Kernel {
    Reference,  // the plain statistics only
    Fastest,    // the fastest variant this processor runs
};

// Writes the mask of a w x h rectangle of 32-bit pixels (bottom row first) into mask (w x h bytes,
// bottom row first): 1 for every pixel of a synthetic 16 x 16 block, 0 otherwise; blocks are laid
// from the top-left corner in top-down order. Returns 1, or 0 without writing for null pointers,
// w or h <= 0, or w * h * 4 beyond INT32_MAX.
int32_t ComputeLosslessMask(const uint8_t* pixels, int32_t w, int32_t h, uint8_t* mask,
                            Kernel kernel = Kernel::Fastest);

// The same, with the mask's rows maskStride (>= w) bytes apart; returns 0 without writing for a
// smaller maskStride.
int32_t ComputeLosslessMask(const uint8_t* pixels, int32_t w, int32_t h, uint8_t* mask, int32_t maskStride,
                            Kernel kernel = Kernel::Fastest);

}  // namespace halvik
