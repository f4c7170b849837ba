// Deblocking edge kernels against the plain reference: the same samples for every edge
// direction, on content the filter changes (small steps and noise under the thresholds), on
// flat areas, on steps at the sample limits, with every bS mix and every QP that filters.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "deblock.h"
#include "tables.h"

namespace {

constexpr int kW = 40, kH = 40, kAt = 16;  // the edge's q0 sample of the first line at (16, 16)

// Pattern 0: noise of +-range around a level, 1: the same with a step at the edge, 2: flat,
// 3: 0 against 255 with noise, 4: flat halves that differ by one.
void Fill(std::mt19937& rng, int pattern, bool vertical, std::vector<uint8_t>& plane) {
    const int level = static_cast<int>(rng() % 256), range = 1 + static_cast<int>(rng() % 12);
    const int step = static_cast<int>(rng() % 40) - 20;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool qSide = (vertical ? x : y) >= kAt;
            const int noise = static_cast<int>(rng() % (2 * range + 1)) - range;
            int v = level;
            switch (pattern) {
            case 0: v = level + noise; break;
            case 1: v = level + noise + (qSide ? step : 0); break;
            case 2: v = level; break;
            case 3: v = (qSide ? 255 : 0) + noise; break;
            default: v = level + (qSide ? 1 : 0); break;
            }
            plane[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
}

// bS: all 4 (an intra macroblock edge), all 3, or a random mix of 0..2 or 0..3.
kv::EdgeParams RandomParams(std::mt19937& rng, int index) {
    kv::EdgeParams p;
    const int style = static_cast<int>(rng() % 4);
    for (int k = 0; k < 4; ++k)
        p.bS[k] = style == 0 ? 4 : style == 1 ? 3 : static_cast<int>(rng() % (style == 2 ? 3 : 4));
    p.alpha = kv::kAlpha[index];
    p.beta = kv::kBeta[index];
    for (int k = 0; k < 4; ++k) p.tc0[k] = p.bS[k] > 0 && p.bS[k] < 4 ? kv::kTc0[index][p.bS[k] - 1] : 0;
    return p;
}

TEST(DeblockKernels, EveryTableMatchesTheReference) {
    int n = 0;
    const kv::DeblockKernels* const* all = kv::AllDeblockKernels(&n);
    ASSERT_GE(n, 1);
    const kv::DeblockKernels& ref = kv::ReferenceDeblockKernels();
    std::mt19937 rng(3);
    std::vector<uint8_t> a(kW * kH), b(kW * kH), a2(kW * kH), b2(kW * kH);
    const int rounds = 4000;
    int filtered = 0;  // edges whose samples the reference changed: the cases have to reach the filter
    for (int t = 0; t < n; ++t)
        for (int round = 0; round < rounds; ++round) {
            const int kind = round % 4;  // luma V, luma H, chroma V, chroma H
            const bool vertical = kind == 0 || kind == 2;
            const int pattern = (round / 4) % 5;
            const int index = 16 + static_cast<int>(rng() % 36);  // alpha and beta non-zero
            const kv::EdgeParams p = RandomParams(rng, index);
            Fill(rng, pattern, vertical, a);
            Fill(rng, pattern, vertical, a2);
            b = a;
            b2 = a2;
            const std::vector<uint8_t> before = a, before2 = a2;
            const size_t at = static_cast<size_t>(kAt) * kW + kAt;
            switch (kind) {
            case 0: ref.lumaV(&a[at], kW, p); all[t]->lumaV(&b[at], kW, p); break;
            case 1: ref.lumaH(&a[at], kW, p); all[t]->lumaH(&b[at], kW, p); break;
            case 2: ref.chromaV(&a[at], &a2[at], kW, p); all[t]->chromaV(&b[at], &b2[at], kW, p); break;
            default: ref.chromaH(&a[at], &a2[at], kW, p); all[t]->chromaH(&b[at], &b2[at], kW, p); break;
            }
            ASSERT_EQ(a, b) << "table " << t << " kind " << kind << " pattern " << pattern << " index " << index
                            << " bS " << p.bS[0] << p.bS[1] << p.bS[2] << p.bS[3];
            ASSERT_EQ(a2, b2) << "table " << t << " kind " << kind << " pattern " << pattern << " (Cr)";
            filtered += a != before || a2 != before2;
        }
    EXPECT_GT(filtered, n * rounds / 3);
}

}  // namespace
