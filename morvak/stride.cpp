#include "morvak/format.h"
#include "morvak/pack.h"

namespace morvak {
namespace {

constexpr uint32_t kSamples = 256;

// How many of the sample positions repeat the 8 bytes one candidate stride earlier.
uint32_t Score(const uint8_t* src, uint32_t len, uint32_t stride) {
    const uint32_t span = len - stride - 8 + 1;
    uint32_t hits = 0;
    for (uint32_t k = 0; k < kSamples; ++k) {
        // Scattered positions, so that the samples do not line up with any column.
        const uint32_t i = stride + static_cast<uint32_t>((uint64_t(k) * 2654435761u + 12345) % span);
        hits += format::Load64(src + i) == format::Load64(src + i - stride);
    }
    return hits;
}

}  // namespace

uint32_t DetectStride(const uint8_t* src, uint32_t len) {
    uint32_t best = 0, bestHits = 0;
    auto consider = [&](uint32_t s) {
        if (s % 4 != 0 || s > len / 2 || len - s < 8) return;
        const uint32_t hits = Score(src, len, s);
        if (hits > bestHits || (hits == bestHits && hits > 0 && s < best)) best = s, bestHits = hits;
    };
    for (uint32_t d = 1; uint64_t(d) * d <= len; ++d) {
        if (len % d != 0) continue;
        consider(d);
        if (len / d != d) consider(len / d);
    }
    return best;
}

}  // namespace morvak
