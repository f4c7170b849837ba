// Every grab kernel variant against the reference: lines of widths around the 4- and 16-pixel
// steps, with one differing byte at each place (or only in the unused bytes), and the narrowing
// and widening of random lines with guard bytes after them.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "capture/grab32_kernels.h"

namespace {

const int kWidths[] = {1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 1921};

// A 32-bit line and its 24-bit twin (random pixels, random unused bytes).
struct LinePair {
    std::vector<uint8_t> grab, ref;
    LinePair(int w, std::mt19937& rng) : grab(4 * static_cast<size_t>(w)), ref(3 * static_cast<size_t>(w)) {
        for (auto& b : grab) b = static_cast<uint8_t>(rng());
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) ref[3 * x + c] = grab[4 * x + c];
    }
};

}  // namespace

TEST(Grab32Kernels, DiffsAgreeWithTheReference) {
    int n = 0;
    const Grab32Kernels* const* all = AllGrab32Kernels(&n);
    ASSERT_GE(n, 1);
    // A processor without a variant's instructions tests fewer: the run says which ran.
    for (int v = 0; v < n; ++v) std::printf("grab kernel variant: %s\n", all[v]->name);
    const Grab32Kernels& ref = Grab32Reference();
    std::mt19937 rng(7);
    for (int v = 0; v < n; ++v) {
        const Grab32Kernels& k = *all[v];
        for (int w : kWidths) {
            LinePair p(w, rng);
            EXPECT_EQ(w, k.firstDiff(p.ref.data(), p.grab.data(), w)) << k.name << " width " << w;
            EXPECT_EQ(-1, k.lastDiff(p.ref.data(), p.grab.data(), 0, w)) << k.name << " width " << w;
            // One pixel changed in one byte (blue, green, red) or only in its unused byte.
            for (int x = 0; x < w; x += (w > 100 ? 37 : 1))
                for (int c = 0; c < 4; ++c) {
                    LinePair q = p;
                    q.grab[4 * x + c] ^= 0x40;
                    const uint8_t* a = q.ref.data();
                    const uint8_t* b = q.grab.data();
                    const int32_t first = ref.firstDiff(a, b, w);
                    EXPECT_EQ(c == 3 ? w : x, first) << "reference, width " << w << " at " << x;
                    EXPECT_EQ(first, k.firstDiff(a, b, w)) << k.name << " width " << w << " at " << x << "." << c;
                    for (int upto : {x, x + 1, w})
                        EXPECT_EQ(ref.firstDiff(a, b, upto), k.firstDiff(a, b, upto)) << k.name << " upto " << upto;
                    for (int from : {0, x, x + 1})
                        EXPECT_EQ(ref.lastDiff(a, b, from, w), k.lastDiff(a, b, from, w))
                            << k.name << " width " << w << " at " << x << "." << c << " from " << from;
                }
        }
    }
}

// Narrowing random 32-bit lines and widening their 24-bit twins, with guard bytes after each
// output: every variant gives the other line's bytes (the widening a zero unused byte), and the
// widening reads nothing past the 24-bit line, which ends its buffer (the sanitizers catch a read
// past it).
TEST(Grab32Kernels, NarrowingAndWideningGiveTheOtherLineAndTouchNothingPast) {
    int n = 0;
    const Grab32Kernels* const* all = AllGrab32Kernels(&n);
    std::mt19937 rng(11);
    for (int v = 0; v < n; ++v)
        for (int w : kWidths) {
            LinePair p(w, rng);
            std::vector<uint8_t> narrowed(p.ref.size() + 16, 0xCC);
            all[v]->narrow(narrowed.data(), p.grab.data(), w);
            std::vector<uint8_t> expect = p.ref;
            expect.resize(narrowed.size(), 0xCC);
            EXPECT_EQ(expect, narrowed) << all[v]->name << " narrowing, width " << w;

            std::vector<uint8_t> widened(p.grab.size() + 16, 0xCC);
            all[v]->widen(widened.data(), p.ref.data(), w);
            expect = p.grab;
            for (int x = 0; x < w; ++x) expect[4 * x + 3] = 0;
            expect.resize(widened.size(), 0xCC);
            EXPECT_EQ(expect, widened) << all[v]->name << " widening, width " << w;
        }
}
