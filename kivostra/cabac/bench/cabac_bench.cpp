// Speed of the CABAC encoder: bins per second for context-coded and bypass bins against the
// standard's bit-serial procedure run on the same bins in the same process, and residual blocks
// per second through EncodeResidualBlock. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "cabac_reference_encoder.h"
#include "cabac_syntax.h"

namespace {

struct Bin {
    int16_t ctx;  // -1: bypass
    uint8_t value;
};

// Bins shaped like coded screen content: most contexts strongly skewed, some bypass bins.
std::vector<Bin> MakeBins(size_t count) {
    std::mt19937 rng(1);
    std::vector<double> p1(kv::kCabacContexts);
    for (auto& p : p1) p = (rng() % 4 == 0) ? 0.5 : ((rng() & 1) ? 0.05 : 0.95);
    std::vector<Bin> bins(count);
    std::uniform_real_distribution<double> u(0, 1);
    for (auto& b : bins) {
        if (rng() % 8 == 0) {
            b = {-1, static_cast<uint8_t>(rng() & 1)};
        } else {
            int ctx = static_cast<int>(rng() % 276);
            if (ctx == kv::kCtxTerminate) ctx = 0;
            b = {static_cast<int16_t>(ctx), static_cast<uint8_t>(u(rng) < p1[ctx])};
        }
    }
    return bins;
}

template <class Encoder>
double BinsPerSecond(Encoder& enc, const std::vector<Bin>& bins, size_t* bytes) {
    const auto t0 = std::chrono::steady_clock::now();
    enc.StartSlice(false, 0, 26);
    for (const Bin& b : bins) {
        if (b.ctx < 0) {
            enc.EncodeBypass(b.value);
        } else {
            enc.EncodeDecision(b.ctx, b.value);
        }
    }
    enc.EncodeTerminate(1);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *bytes = enc.Bytes().size();
    return bins.size() / s;
}

}  // namespace

int main() {
    const auto bins = MakeBins(20'000'000);
    kv::CabacEncoder enc;
    kv::test::ReferenceCabacEncoder ref;
    size_t bytesEnc = 0, bytesRef = 0;
    double fast = 0, slow = 0;
    for (int run = 0; run < 3; ++run) {  // best of three
        fast = std::max(fast, BinsPerSecond(enc, bins, &bytesEnc));
        slow = std::max(slow, BinsPerSecond(ref, bins, &bytesRef));
    }
    std::printf("bins: %zu (1 in 8 bypass), %zu bytes, output %s the bit-serial procedure's\n", bins.size(), bytesEnc,
                enc.Bytes() == ref.Bytes() ? "identical to" : "DIFFERENT from");
    std::printf("CabacEncoder     %8.1f Mbin/s\n", fast / 1e6);
    std::printf("bit-serial 9.3.4 %8.1f Mbin/s   ratio %.2fx\n", slow / 1e6, fast / slow);

    // Residual blocks of a screen-content mix: mostly empty, some with a few small levels; and of
    // text coded at a low QP: most positions set, large levels (long unary prefixes, some with an
    // Exp-Golomb suffix).
    struct Mix {
        const char* what;
        int maxCount, maxLevel;
    };
    for (const Mix& m : {Mix{"screen mix", 6, 3}, Mix{"low-QP text", 16, 40}}) {
        std::mt19937 rng(2);
        std::vector<std::vector<int32_t>> blocks(4096, std::vector<int32_t>(16, 0));
        for (auto& b : blocks) {
            const int n = rng() % 3 == 0 ? 0 : static_cast<int>(rng() % m.maxCount);
            for (int k = 0; k < n; ++k)
                b[rng() % (k < 3 ? 4 : 16)] = static_cast<int32_t>(rng() % (2 * m.maxLevel + 1)) - m.maxLevel;
        }
        const int rounds = 500;
        const auto t0 = std::chrono::steady_clock::now();
        enc.StartSlice(false, 0, 26);
        for (int r = 0; r < rounds; ++r) {
            for (const auto& b : blocks) kv::EncodeResidualBlock(enc, b.data(), 16, kv::kCatLuma4x4, 1);
        }
        enc.EncodeTerminate(1);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double perSecond = rounds * blocks.size() / s;
        std::printf("EncodeResidualBlock, %s: %.1f M blocks/s (%.0f ns per 4x4 block, %u bins, %.1f Mbin/s, %zu bytes)\n",
                    m.what, perSecond / 1e6, 1e9 / perSecond, enc.BinCount(), enc.BinCount() / s / 1e6,
                    enc.Bytes().size());
    }
    return 0;
}
