// Walks the rectangle block by block in top-down order, classifies each block and fills its part
// of the mask.
#include "mask.h"

#include <cstring>

#include "block_stats.h"

namespace halvik {

int32_t ComputeLosslessMask(const uint8_t* pixels, int32_t w, int32_t h, uint8_t* mask, Kernel kernel) {
    if (!pixels || !mask || w <= 0 || h <= 0) return 0;
    if (static_cast<int64_t>(w) * h > INT32_MAX / 4) return 0;  // w * h * 4 bytes of pixels
    const bool sse2 = kernel == Kernel::Fastest && HasBlockStatsSse2();
    const ptrdiff_t stride = static_cast<ptrdiff_t>(w) * 4;
    for (int32_t by = 0; by < h; by += kBlockSize) {
        const int bh = h - by < kBlockSize ? h - by : kBlockSize;
        // Top-down row t lies at memory row h - 1 - t; the row below it is one stride lower.
        const uint8_t* top = pixels + static_cast<ptrdiff_t>(h - 1 - by) * stride;
        for (int32_t bx = 0; bx < w; bx += kBlockSize) {
            const int bw = w - bx < kBlockSize ? w - bx : kBlockSize;
            const uint8_t* block = top + static_cast<ptrdiff_t>(bx) * 4;
            BlockStats s = sse2 && bw == kBlockSize ? BlockStatsSse2(block, -stride, bh)
                                                    : BlockStatsReference(block, -stride, bw, bh);
            const uint8_t value = IsSyntheticBlock(s) ? 1 : 0;
            for (int y = 0; y < bh; ++y)
                std::memset(mask + static_cast<ptrdiff_t>(h - 1 - by - y) * w + bx, value, bw);
        }
    }
    return 1;
}

}  // namespace halvik
