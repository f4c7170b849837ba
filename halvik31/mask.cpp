// Walks the rectangle block row by block row in top-down order, classifies each block and fills
// its part of the mask: the block row's top mask row is written block by block, the others are
// copies of it.
#include "mask.h"

#include <cstring>

#include "block_stats.h"

namespace halvik {

int32_t ComputeLosslessMask(const uint8_t* pixels, int32_t w, int32_t h, uint8_t* mask, Kernel kernel) {
    return ComputeLosslessMask(pixels, w, h, mask, w, kernel);
}

int32_t ComputeLosslessMask(const uint8_t* pixels, int32_t w, int32_t h, uint8_t* mask, int32_t maskStride,
                            Kernel kernel) {
    if (!pixels || !mask || w <= 0 || h <= 0 || maskStride < w) return 0;
    if (static_cast<int64_t>(w) * h > INT32_MAX / 4) return 0;  // w * h * 4 bytes of pixels
    const bool sse2 = kernel == Kernel::Fastest && HasBlockStatsSse2();
    const ptrdiff_t stride = static_cast<ptrdiff_t>(w) * 4;
    for (int32_t by = 0; by < h; by += kBlockSize) {
        const int bh = h - by < kBlockSize ? h - by : kBlockSize;
        // Top-down row t lies at memory row h - 1 - t; the row below it is one stride lower.
        const uint8_t* top = pixels + static_cast<ptrdiff_t>(h - 1 - by) * stride;
        uint8_t* first = mask + static_cast<ptrdiff_t>(h - 1 - by) * maskStride;
        for (int32_t bx = 0; bx < w; bx += kBlockSize) {
            const int bw = w - bx < kBlockSize ? w - bx : kBlockSize;
            const uint8_t* block = top + static_cast<ptrdiff_t>(bx) * 4;
            BlockStats s = sse2 && bw == kBlockSize ? BlockStatsSse2(block, -stride, bh)
                                                    : BlockStatsReference(block, -stride, bw, bh);
            std::memset(first + bx, IsSyntheticBlock(s) ? 1 : 0, bw);
        }
        for (int y = 1; y < bh; ++y) std::memcpy(first - static_cast<ptrdiff_t>(y) * maskStride, first, w);
    }
    return 1;
}

}  // namespace halvik
