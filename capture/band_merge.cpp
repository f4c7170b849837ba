/*
 * Copies a band row by row into the frame, leaving line padding alone.
 */
#include "capture/band_merge.h"

#include <cstring>

void MergeBand(const FrameGeometry& g, uint8_t* frame, const uint8_t* bandImage, const BandRect& band) {
    const int32_t w = band.right - band.left;
    const int32_t bandStride = Stride24(w);
    for (int32_t i = band.top; i < band.bottom; ++i) {
        const uint8_t* src = bandImage + static_cast<int64_t>(band.bottom - 1 - i) * bandStride;
        uint8_t* dst = frame + static_cast<int64_t>(g.height - 1 - i) * g.stride + 3 * band.left;
        std::memcpy(dst, src, 3 * static_cast<size_t>(w));
    }
}
