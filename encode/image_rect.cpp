#include "encode/image_rect.h"

#include <algorithm>
#include <cstring>

#include "capture/grab32_kernels.h"

namespace {

int64_t RowStride(int64_t width, int32_t bits, int32_t padRows) {
    return padRows ? (width * bits + 31) / 32 * 4 : width * (bits / 8);
}

// Moves the start of a span forward until it lies at 0 or beyond on both sides.
void ClipStart(int64_t& dst, int64_t& src, int64_t& length) {
    int64_t skip = std::max<int64_t>({0, -dst, -src});
    dst += skip;
    src += skip;
    length -= skip;
}

}  // namespace

void CopyImageRect(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY, int32_t dstBits,
                   const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcX, int32_t srcY,
                   int32_t rectWidth, int32_t rectHeight, int32_t srcBits, int32_t padRows) {
    const bool sameDepth = dstBits == srcBits && (dstBits == 8 || dstBits == 16 || dstBits == 24 || dstBits == 32);
    const bool widen = srcBits == 24 && dstBits == 32;
    if (!dst || !src || !(sameDepth || widen)) return;

    int64_t dx = dstX, dy = dstY, sx = srcX, sy = srcY, w = rectWidth, h = rectHeight;
    ClipStart(dx, sx, w);
    ClipStart(dy, sy, h);
    w = std::min({w, dstWidth - dx, srcWidth - sx});
    h = std::min({h, dstHeight - dy, srcHeight - sy});
    if (w <= 0 || h <= 0) return;

    const int64_t dstStride = RowStride(dstWidth, dstBits, padRows);
    const int64_t srcStride = RowStride(srcWidth, srcBits, padRows);
    const int64_t dstPixel = (dstBits + 7) / 8, srcPixel = (srcBits + 7) / 8;
    // The rectangle's lowest row in memory, on each side.
    uint8_t* d = dst + (dstHeight - dy - h) * dstStride + dx * dstPixel;
    const uint8_t* s = src + (srcHeight - sy - h) * srcStride + sx * srcPixel;
    const auto widenRow = Grab32Active().widen;  // 24-bit pixels to 32-bit ones with a zero top byte
    for (int64_t row = 0; row < h; ++row, d += dstStride, s += srcStride) {
        if (sameDepth) {
            std::memcpy(d, s, static_cast<size_t>(w * dstPixel));
            continue;
        }
        widenRow(d, s, static_cast<int32_t>(w));
    }
}
