#include "morvak/format.h"
#include "morvak/pack.h"

#include <algorithm>
#include <vector>

namespace morvak {
namespace {

constexpr uint32_t kProbes = 2048;  // scattered positions looked at
constexpr uint32_t kSamples = 160;  // of those, the ones inside detail that are scored

// Positions whose 8 bytes are not one pixel repeated: flat runs repeat at every distance and
// would not tell the strides apart. Scattered, so that they follow no column.
std::vector<uint32_t> DetailPositions(const uint8_t* src, uint32_t len) {
    std::vector<uint32_t> out;
    const uint32_t span = len - 8 + 1;
    for (uint32_t k = 0; k < kProbes && out.size() < kSamples; ++k) {
        const uint32_t i = static_cast<uint32_t>((uint64_t(k) * 2654435761u + 12345) % span);
        const uint64_t v = format::Load64(src + i);
        if (((v ^ (v >> 24)) & 0xffffffffffull) != 0) out.push_back(i);
    }
    std::sort(out.begin(), out.end());  // in memory order, which the caches like
    return out;
}

}  // namespace

uint32_t DetectStride(const uint8_t* src, uint32_t len) {
    if (len < 16) return 0;
    const std::vector<uint32_t> samples = DetailPositions(src, len);
    uint32_t best = 0, bestHits = 0;
    auto consider = [&](uint32_t s) {
        if (s % 4 != 0 || s > len / 2) return;
        uint32_t hits = 0;
        for (uint32_t i : samples) hits += i >= s && format::Load64(src + i) == format::Load64(src + i - s);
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
