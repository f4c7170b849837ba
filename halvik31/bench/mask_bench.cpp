// Speed and accuracy of the mask routine on a generated 1920 x 1080 mixed screen, one thread:
// Mpixel/s of the reference and of the fastest kernel, and the share of blocks classified as
// the generator made them (over all blocks and per kind of content).
#include <chrono>
#include <cstdio>
#include <vector>

#include "mask.h"
#include "scene.h"

namespace {

using halvik::Kernel;
using namespace halvik::testing;

double MegapixelsPerSecond(const Scene& scene, Kernel kernel, std::vector<uint8_t>& mask) {
    using Clock = std::chrono::steady_clock;
    const Image& im = scene.image;
    double best = 0;
    for (int round = 0; round < 5; ++round) {  // the best of five rounds of at least 0.2 s
        int runs = 0;
        const Clock::time_point start = Clock::now();
        double seconds = 0;
        do {
            halvik::ComputeLosslessMask(im.pixels.data(), im.width, im.height, mask.data(), kernel);
            ++runs;
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        } while (seconds < 0.2);
        const double rate = double(im.width) * im.height * runs / seconds / 1e6;
        if (rate > best) best = rate;
    }
    return best;
}

}  // namespace

int main() {
    const int w = 1920, h = 1080;
    std::printf("mask: generated %dx%d mixed screens, 16x16 blocks, one thread\n", w, h);
    Agreement agreement;
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        Scene scene = MakeMixedScreen(w, h, seed);
        halvik::ComputeLosslessMask(scene.image.pixels.data(), w, h, mask.data());
        agreement.Add(scene, mask.data());
        if (seed == 1) {
            const double ref = MegapixelsPerSecond(scene, Kernel::Reference, mask);
            const double fast = MegapixelsPerSecond(scene, Kernel::Fastest, mask);
            std::printf("speed: reference %.0f Mpixel/s, fastest %.0f Mpixel/s (x%.1f)  goal >= 500\n", ref, fast,
                        fast / ref);
        }
    }
    int blocks = 0;
    for (int t : agreement.total) blocks += t;
    std::printf("accuracy: %.2f%% of %d blocks as generated (4 screens)  goal >= 95%%\n", 100.0 * agreement.Share(), blocks);
    for (int c = 0; c < Agreement::kContents; ++c)
        if (agreement.total[c])
            std::printf("  %-18s %6.2f%% of %5d blocks\n", ContentName(Content(c)), 100.0 * agreement.agree[c] / agreement.total[c],
                        agreement.total[c]);
    return 0;
}
