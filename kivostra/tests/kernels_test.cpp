// Vector kernels against the plain reference: the same results on random blocks, on extreme
// differences (the largest transform values) and on every block size the encoder uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pixel.h"

namespace {

struct Size {
    int w, h;
};
const Size kSizes[] = {{4, 4}, {8, 8}, {16, 16}, {16, 8}, {8, 16}, {4, 8}, {8, 4}, {12, 4}, {16, 4}, {24, 8}, {32, 4}, {36, 1}, {29, 3}};

// Two blocks with unaligned starts and strides unlike the width; pattern 0 random, 1 all 0 against
// all 255, 2 a checkerboard of 0 and 255 against its inverse, 3 equal blocks, 4 all 255 against
// all 0, 5 random 0 or 255 against its inverse (the largest differences of every frequency).
const int kPatterns = 6;
void Fill(std::mt19937& rng, int pattern, std::vector<uint8_t>& a, std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        const int x = static_cast<int>(i % 37), y = static_cast<int>(i / 37);
        switch (pattern) {
        case 0: a[i] = static_cast<uint8_t>(rng()); b[i] = static_cast<uint8_t>(rng()); break;
        case 1: a[i] = 0; b[i] = 255; break;
        case 2: a[i] = ((x + y) & 1) ? 255 : 0; b[i] = static_cast<uint8_t>(255 - a[i]); break;
        case 3: a[i] = b[i] = static_cast<uint8_t>(rng()); break;
        case 4: a[i] = 255; b[i] = 0; break;
        default: a[i] = (rng() & 1) ? 255 : 0; b[i] = static_cast<uint8_t>(255 - a[i]); break;
        }
    }
}

TEST(PixelKernels, EveryTableMatchesTheReference) {
    int n = 0;
    const kv::PixelKernels* const* all = kv::AllPixelKernels(&n);
    ASSERT_GE(n, 1);
    const kv::PixelKernels& ref = kv::ReferencePixelKernels();
    std::mt19937 rng(7);
    std::vector<uint8_t> a(37 * 40), b(41 * 40);
    for (int t = 0; t < n; ++t)
        for (int pattern = 0; pattern < kPatterns; ++pattern)
            for (int round = 0; round < (pattern == 0 ? 200 : pattern == 5 ? 50 : 1); ++round) {
                Fill(rng, pattern, a, b);
                for (const Size& s : kSizes) {
                    const uint8_t* pa = a.data() + 37 + 3;  // odd offsets: unaligned rows
                    const uint8_t* pb = b.data() + 41 * 2 + 5;
                    EXPECT_EQ(ref.sad(pa, 37, pb, 41, s.w, s.h), all[t]->sad(pa, 37, pb, 41, s.w, s.h))
                        << "table " << t << " pattern " << pattern << " " << s.w << "x" << s.h;
                    if (s.w % 4 || s.h % 4) continue;  // SATD takes whole 4x4 blocks
                    EXPECT_EQ(ref.satd(pa, 37, pb, 41, s.w, s.h), all[t]->satd(pa, 37, pb, 41, s.w, s.h))
                        << "table " << t << " pattern " << pattern << " " << s.w << "x" << s.h;
                    if (s.w == 16 && s.h == 16) {
                        int want[4], got[4];
                        for (int q = 0; q < 4; ++q)
                            want[q] = ref.satd(pa + (q >> 1) * 8 * 37 + (q & 1) * 8, 37, pb + (q >> 1) * 8 * 41 + (q & 1) * 8, 41, 8, 8);
                        EXPECT_EQ(ref.satd(pa, 37, pb, 41, 16, 16), all[t]->satdQuarters(pa, 37, pb, 41, got))
                            << "table " << t << " pattern " << pattern;
                        EXPECT_EQ(0, std::memcmp(want, got, sizeof(want))) << "table " << t << " pattern " << pattern;
                    }
                    if (s.w != s.h || s.w < 8) continue;
                    // Flat predictions from b's top row, a column of it and per-block values, with
                    // and without the edges.
                    uint8_t dc[16];
                    for (int k = 0; k < 16; ++k) dc[k] = pb[k * 3];
                    for (int edges = 0; edges < 4; ++edges) {
                        const uint8_t* top = edges & 1 ? pb : nullptr;
                        const uint8_t* left = edges & 2 ? pb + 41 * 3 + 7 : nullptr;
                        int want[3], got[3];
                        ref.satdFlat(pa, 37, s.w, top, left, 41, dc, want);
                        all[t]->satdFlat(pa, 37, s.w, top, left, 41, dc, got);
                        EXPECT_EQ(0, std::memcmp(want, got, sizeof(want)))
                            << "table " << t << " pattern " << pattern << " " << s.w << " edges " << edges;
                        ref.sadFlat(pa, 37, s.w, top, left, 41, dc, want);
                        all[t]->sadFlat(pa, 37, s.w, top, left, 41, dc, got);
                        EXPECT_EQ(0, std::memcmp(want, got, sizeof(want)))
                            << "SAD table " << t << " pattern " << pattern << " " << s.w << " edges " << edges;
                    }
                }
                // The flat-prediction terms of the 16 blocks of a 16x16 block.
                kv::FlatTerms want[16], got[16];
                ref.flatTerms16(a.data() + 40, 37, want);
                all[t]->flatTerms16(a.data() + 40, 37, got);
                for (int k = 0; k < 16; ++k) {
                    EXPECT_EQ(0, std::memcmp(want[k].rows, got[k].rows, sizeof(want[k].rows) + sizeof(want[k].cols)))
                        << "table " << t << " pattern " << pattern << " block " << k;
                    EXPECT_EQ(want[k].restRows, got[k].restRows) << "table " << t << " pattern " << pattern << " block " << k;
                    EXPECT_EQ(want[k].restCols, got[k].restCols) << "table " << t << " pattern " << pattern << " block " << k;
                    EXPECT_EQ(want[k].restDc, got[k].restDc) << "table " << t << " pattern " << pattern << " block " << k;
                }
                // Several predictions of one block gathered from lines, an odd count included.
                uint8_t starts[7 * 4];
                for (auto& v : starts) v = static_cast<uint8_t>(rng() % 200);
                for (int n = 1; n <= 7; ++n) {
                    int want[7], got[7];
                    ref.satd4x4Lines(a.data() + 40, 37, b.data() + 3, starts, n, want);
                    all[t]->satd4x4Lines(a.data() + 40, 37, b.data() + 3, starts, n, got);
                    EXPECT_EQ(0, std::memcmp(want, got, sizeof(int) * n)) << "table " << t << " pattern " << pattern << " n " << n;
                }
            }
}

// The SATD of the vertical, horizontal and uniform 4x4 predictions taken from the source block's
// terms (every table) equals the SATD of the predictions themselves, on random, extreme and equal
// blocks, with and without the edges.
TEST(PixelKernels, FlatSatdFromTermsEqualsTheSatd) {
    int n = 0;
    const kv::PixelKernels* const* all = kv::AllPixelKernels(&n);
    const kv::PixelKernels& ref = kv::ReferencePixelKernels();
    std::mt19937 rng(3);
    std::vector<uint8_t> src(16 * 16), edge(8);
    for (int round = 0; round < 300; ++round) {
        const int pattern = round % 4;
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = pattern == 0 ? static_cast<uint8_t>(rng()) : pattern == 1 ? 255 : pattern == 2 ? ((i ^ (i >> 4)) & 1) * 255 : 7;
        for (auto& v : edge) v = pattern == 1 ? 0 : static_cast<uint8_t>(rng());
        kv::FlatTerms terms[16];
        ref.flatTerms16(src.data(), 16, terms);
        const int dc = pattern == 3 ? 7 : static_cast<int>(rng() % 256);
        for (int b = 0; b < 16; ++b) {
            const uint8_t* s = src.data() + (b >> 2) * 64 + (b & 3) * 4;
            uint8_t v[16], h[16], u[16];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    v[y * 4 + x] = edge[x];
                    h[y * 4 + x] = edge[4 + y];
                    u[y * 4 + x] = static_cast<uint8_t>(dc);
                }
            const int want[3] = {ref.satd(s, 16, v, 4, 4, 4), ref.satd(s, 16, h, 4, 4, 4), ref.satd(s, 16, u, 4, 4, 4)};
            for (int t = 0; t < n; ++t)
                for (int edges = 0; edges < 4; ++edges) {
                    int got[3];
                    all[t]->satdFlat4x4(terms[b], edges & 1 ? edge.data() : nullptr, edges & 2 ? edge.data() + 4 : nullptr, dc, got);
                    EXPECT_EQ(edges & 1 ? want[0] : 0, got[0]) << "table " << t << " round " << round << " block " << b;
                    EXPECT_EQ(edges & 2 ? want[1] : 0, got[1]) << "table " << t << " round " << round << " block " << b;
                    EXPECT_EQ(want[2], got[2]) << "table " << t << " round " << round << " block " << b;
                }
        }
    }
}

// The SATD of a 16x16 block against its flat predictions from its blocks' terms (every table)
// equals that of the plain kernel.
TEST(PixelKernels, Flat16SatdFromTermsEqualsTheSatd) {
    int n = 0;
    const kv::PixelKernels* const* all = kv::AllPixelKernels(&n);
    const kv::PixelKernels& ref = kv::ReferencePixelKernels();
    std::mt19937 rng(9);
    std::vector<uint8_t> src(16 * 16), top(16), left(16 * 3);
    for (int round = 0; round < 100; ++round) {
        const int pattern = round % 4;
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = pattern == 0 ? static_cast<uint8_t>(rng()) : pattern == 1 ? 255 : pattern == 2 ? ((i ^ (i >> 4)) & 1) * 255 : 7;
        for (auto& v : top) v = pattern == 1 ? 0 : static_cast<uint8_t>(rng());
        for (auto& v : left) v = pattern == 1 ? 0 : static_cast<uint8_t>(rng());
        const int dc = pattern == 3 ? 7 : static_cast<int>(rng() % 256);
        kv::FlatTerms terms[16];
        ref.flatTerms16(src.data(), 16, terms);
        uint8_t dcs[16];
        std::memset(dcs, dc, sizeof(dcs));
        for (int edges = 0; edges < 4; ++edges) {
            const uint8_t* t = edges & 1 ? top.data() : nullptr;
            const uint8_t* l = edges & 2 ? left.data() : nullptr;
            int want[3];
            ref.satdFlat(src.data(), 16, 16, t, l, 3, dcs, want);
            for (int k = 0; k < n; ++k) {
                int got[3];
                all[k]->satdFlat16(terms, t, l, 3, dc, got);
                EXPECT_EQ(0, std::memcmp(want, got, sizeof(want))) << "table " << k << " round " << round << " edges " << edges;
            }
        }
    }
}

// The SADs with a limit (against a block, and against the average of two) against the full
// SAD: exact below the limit, at least the limit otherwise, for limits that stop them early, at
// the end (ties) or never, on blocks whose differences lie in the first rows, the last rows or
// everywhere.
TEST(PixelKernels, LimitedSadsAreTheSadUnderTheirLimit) {
    int n = 0;
    const kv::LimitedSadKernels* const* all = kv::AllLimitedSadKernels(&n);
    ASSERT_GE(n, 1);
    std::mt19937 rng(11);
    constexpr int as = 133, bs = 141;  // room for the widest rows
    std::vector<uint8_t> a(as * 20), b(bs * 20), c(bs * 20), avg(bs * 20);
    const Size sizes[] = {{16, 16}, {8, 16}, {8, 8}, {16, 8}, {4, 4}, {128, 8}, {32, 7}};
    for (int spread = 0; spread < 3; ++spread)  // differences in: 0 every row, 1 rows 0-3 only, 2 rows 12+ only
        for (int round = 0; round < 50; ++round) {
            Fill(rng, 0, a, b);
            for (auto& v : c) v = static_cast<uint8_t>(rng());
            const uint8_t* pa = a.data() + as + 3;
            uint8_t* pb = b.data() + bs * 2 + 5;
            uint8_t* pc = c.data() + bs * 2 + 5;
            for (int j = 0; j < 16 && spread; ++j)
                if (spread == 1 ? j >= 4 : j < 12) {
                    std::memcpy(pb + j * bs, pa + j * as, 128);
                    std::memcpy(pc + j * bs, pa + j * as, 128);
                }
            for (size_t i = 0; i < avg.size(); ++i) avg[i] = static_cast<uint8_t>((b[i] + c[i] + 1) >> 1);
            const uint8_t* pavg = avg.data() + bs * 2 + 5;
            for (const Size& s : sizes)
                for (int average = 0; average < 2; ++average) {
                    const uint8_t* whole = average ? pavg : pb;
                    const int sad = kv::ReferencePixelKernels().sad(pa, as, whole, bs, s.w, s.h);
                    const int firstRows = kv::ReferencePixelKernels().sad(pa, as, whole, bs, s.w, 4);
                    const int limits[] = {0, 1, firstRows, sad / 2, sad - 1, sad, sad + 1, INT32_MAX};
                    for (int limit : limits)
                        for (int t = 0; t < n; ++t) {
                            const int got = average ? all[t]->sadAverage(pa, as, pb, pc, bs, s.w, s.h, limit)
                                                    : all[t]->sad(pa, as, pb, bs, s.w, s.h, limit);
                            if (sad < limit) EXPECT_EQ(sad, got);
                            else EXPECT_GE(got, limit);
                            EXPECT_LE(got, sad);  // a partial sum at most
                            if (HasFailure()) {
                                ADD_FAILURE() << "table " << t << " average " << average << " spread " << spread << " "
                                              << s.w << "x" << s.h << " limit " << limit << " sad " << sad;
                                return;
                            }
                        }
                }
        }
    // Differences all through a 16x16 block: a limit the first half reaches stops every kernel
    // there, short of the whole sum.
    Fill(rng, 1, a, b);
    const int half = kv::ReferencePixelKernels().sad(a.data(), as, b.data(), bs, 16, 8);
    for (int t = 0; t < n; ++t) {
        EXPECT_LT(all[t]->sad(a.data(), as, b.data(), bs, 16, 16, half), 2 * half) << "table " << t;
        EXPECT_LT(all[t]->sadAverage(a.data(), as, b.data(), b.data(), bs, 16, 16, half), 2 * half) << "table " << t;
    }
}

TEST(PixelKernels, ReferenceValuesOfKnownBlocks) {
    // A uniform difference d over a 4x4 block puts 16 d in the DC term alone: SATD 8 d.
    std::vector<uint8_t> a(16 * 16, 100), b(16 * 16, 97);
    EXPECT_EQ(24, kv::ReferencePixelKernels().satd(a.data(), 16, b.data(), 16, 4, 4));
    EXPECT_EQ(16 * 24, kv::ReferencePixelKernels().satd(a.data(), 16, b.data(), 16, 16, 16));
    EXPECT_EQ(256 * 3, kv::ReferencePixelKernels().sad(a.data(), 16, b.data(), 16, 16, 16));
    // One differing sample spreads evenly over the 16 terms: 16 |d| / 2, rounded per block.
    b.assign(b.size(), 100);
    b[5] = 99;
    EXPECT_EQ(8, kv::Satd(a.data(), 16, b.data(), 16, 16, 16));
}

}  // namespace

#include "mc.h"

namespace {

// The search's interpolation of a reference (vector kernels where the build has them) gives the
// samples of the plain prediction for every quarter position around a whole-sample vector, from
// the block made ready around it and for the vector alone: inside the picture, across its edges,
// as far past them as the search reaches, and beyond the planes' margin; the block's SAD of a
// position (read from the planes in place) is that of those samples. After macroblocks of the
// reference changed and were marked (inside, at the corners, along the first row and column), the
// tiles the filter reaches from them, and the margins beyond the edges, give the new samples.
TEST(SubpelPlanes, MatchesThePlainPredictionAfterTheReferenceChanged) {
    std::mt19937 rng(11);
    kv::Plane ref;
    ref.Allocate(64, 48);  // 4 x 3 macroblocks
    auto scribble = [&](int mx, int my) {
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                ref.Row(my * 16 + j)[mx * 16 + i] = static_cast<uint8_t>(rng() % 4 == 0 ? (rng() & 1) * 255 : rng());
    };
    for (int my = 0; my < 3; ++my)
        for (int mx = 0; mx < 4; ++mx) scribble(mx, my);
    const struct {
        int x, y, w, h, ix, iy;  // block, whole-sample vector
    } cases[] = {{16, 16, 16, 16, 1, -2},   {32, 16, 16, 16, 0, 0},   {16, 0, 16, 16, 0, 0},  {0, 0, 16, 16, -16, -16},
                 {48, 32, 16, 16, 16, 16},  {48, 32, 16, 16, 17, -3}, {40, 32, 8, 8, 2, 2},   {8, 0, 8, 16, 0, -3},
                 {0, 16, 16, 8, -40, 5},    {48, 0, 16, 16, 33, -33}, {0, 32, 16, 16, -17, 1},
                 {0, 16, 16, 16, 0, 0},     {16, 32, 16, 16, 0, 0}};
    kv::SubpelPlanes planes;
    planes.Allocate(ref.width, ref.height);
    uint8_t src[16 * 16];
    for (auto& v : src) v = static_cast<uint8_t>(rng());
    auto check = [&](const char* when) {
        for (const auto& c : cases) {
            const kv::SubpelBlock around = planes.Around(ref, c.x, c.y, c.w, c.h, c.ix, c.iy);
            for (int my = c.iy * 4 - 4; my <= c.iy * 4 + 4; ++my)
                for (int mx = c.ix * 4 - 4; mx <= c.ix * 4 + 4; ++mx) {
                    uint8_t want[256];
                    kv::PredictLumaMc(ref, c.x, c.y, mx, my, c.w, c.h, want, c.w);
                    ASSERT_EQ(kv::ReferencePixelKernels().sad(src, 16, want, c.w, c.w, c.h), around.Sad(mx, my, src, 16, INT32_MAX))
                        << when << ": block " << c.x << "," << c.y << " vector " << mx << "," << my;
                    for (const bool alone : {false, true}) {
                        uint8_t buf[256];
                        int stride = 0;
                        const uint8_t* got = alone ? planes.Predict(ref, c.x, c.y, mx, my, c.w, c.h, buf, &stride)
                                                   : around.Predict(mx, my, buf, &stride);
                        for (int j = 0; j < c.h; ++j)
                            ASSERT_EQ(0, std::memcmp(got + j * stride, want + j * c.w, static_cast<size_t>(c.w)))
                                << when << (alone ? ", alone" : ", around") << ": block " << c.x << "," << c.y << " vector "
                                << mx << "," << my << " row " << j;
                    }
                }
        }
    };
    check("first use");
    // Rounds of changed macroblocks: inside and at the bottom-right corner, then at the top-left
    // corner and along the first row and column (the margins beyond the top and left edges).
    const std::vector<std::pair<int, int>> rounds[] = {{{1, 1}, {3, 2}}, {{0, 0}, {2, 0}, {0, 2}}};
    for (const auto& round : rounds) {
        std::vector<uint8_t> changed(12, 0);
        for (const auto& mb : round) {
            scribble(mb.first, mb.second);
            changed[mb.second * 4 + mb.first] = 1;
        }
        planes.Invalidate(changed.data());
        check(&round == &rounds[0] ? "after the first change" : "after the change at the top and left edges");
    }
}

// Chroma prediction (vector kernels where the build has them) gives the bilinear weights' samples
// for every eighth position, inside the picture and across its edges, which repeat the edge samples.
TEST(PredictChromaMc, MatchesTheBilinearWeights) {
    std::mt19937 rng(5);
    kv::Plane ref;
    ref.Allocate(40, 24);
    for (auto& v : ref.data) v = static_cast<uint8_t>(rng() % 4 == 0 ? (rng() & 1) * 255 : rng());
    auto at = [&](int x, int y) {
        return ref.Row(std::min(std::max(y, 0), ref.height - 1))[std::min(std::max(x, 0), ref.width - 1)];
    };
    const struct {
        int x, y, w, h, ix, iy;  // block, whole-sample vector
    } cases[] = {{8, 8, 8, 8, 1, -2}, {16, 8, 16, 8, 3, 4}, {8, 4, 4, 8, 2, 1}, {0, 0, 8, 8, -1, -1},
                 {32, 16, 8, 8, 0, 0}, {24, 8, 8, 4, 8, 9}};
    for (const auto& c : cases)
        for (int f = 0; f < 64; ++f) {
            const int mvx = c.ix * 8 + (f & 7), mvy = c.iy * 8 + (f >> 3), fx = f & 7, fy = f >> 3;
            uint8_t got[16 * 8];
            kv::PredictChromaMc(ref, c.x, c.y, mvx, mvy, c.w, c.h, got, c.w);
            for (int j = 0; j < c.h; ++j)
                for (int i = 0; i < c.w; ++i) {
                    const int x = c.x + c.ix + i, y = c.y + c.iy + j;
                    const int want = ((8 - fx) * (8 - fy) * at(x, y) + fx * (8 - fy) * at(x + 1, y) +
                                      (8 - fx) * fy * at(x, y + 1) + fx * fy * at(x + 1, y + 1) + 32) >> 6;
                    ASSERT_EQ(want, got[j * c.w + i]) << "block " << c.x << "," << c.y << " vector " << mvx << "," << mvy
                                                      << " sample " << i << "," << j;
                }
        }
}

// A whole-sample luma prediction is the reference's samples, the edge ones repeated past the
// picture: inside it, across each edge, wholly beyond one, and wider than a 12-sample picture
// (past both its sides at once).
TEST(PredictLumaMc, WholeSampleVectorsRepeatTheEdgeSamples) {
    std::mt19937 rng(9);
    for (const int width : {40, 12}) {
        kv::Plane ref;
        ref.Allocate(width, 24);
        for (auto& v : ref.data) v = static_cast<uint8_t>(rng());
        auto at = [&](int x, int y) {
            return ref.Row(std::min(std::max(y, 0), ref.height - 1))[std::min(std::max(x, 0), ref.width - 1)];
        };
        const struct {
            int x, y, w, h, dx, dy;  // block, whole-sample vector
        } cases[] = {{8, 8, 16, 8, 2, -3}, {0, 0, 16, 16, -5, -7}, {8, 8, 16, 16, 20, 12}, {0, 8, 8, 8, -30, 0},
                     {0, 0, 16, 16, 40, -40}, {0, 0, 16, 16, -2, 3}};
        for (const auto& c : cases) {
            uint8_t got[16 * 16];
            kv::PredictLumaMc(ref, c.x, c.y, c.dx * 4, c.dy * 4, c.w, c.h, got, c.w);
            for (int j = 0; j < c.h; ++j)
                for (int i = 0; i < c.w; ++i)
                    ASSERT_EQ(at(c.x + c.dx + i, c.y + c.dy + j), got[j * c.w + i])
                        << "width " << width << " block " << c.x << "," << c.y << " vector " << c.dx << "," << c.dy
                        << " sample " << i << "," << j;
        }
    }
}

}  // namespace

#include "transform.h"

namespace {

// Transform and quantisation: the reference's levels, count and DC coefficient at every QP and
// mode, for random residuals, small ones (many zero levels), the extremes (all +255 and all -255:
// levels clipped at the finest QPs), alternating ones and none at all, with strides unlike the width.
TEST(ForwardQuant4x4, MatchesTheReference) {
    int nk = 0;
    const kv::QuantKernels* const* kernels = kv::AllQuantKernels(&nk);  // and the active one after them
    std::mt19937 rng(13);
    std::vector<uint8_t> src(7 * 9), pred(5 * 11);
    for (int round = 0; round < 300; ++round) {
        const int k = round % 6;
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<uint8_t>(k == 0 ? rng() : k == 1 ? 255 : k == 2 ? 0 : k == 3 ? (i & 1) * 255
                                         : 100 + rng() % 8);
        for (size_t i = 0; i < pred.size(); ++i)
            pred[i] = static_cast<uint8_t>(k == 0 ? rng() : k == 1 ? 0 : k == 2 ? 255 : k == 3 ? (~i & 1) * 255
                                          : k == 4 ? 100 + rng() % 8 : src[i]);
        const uint8_t* s = src.data() + 2;
        const uint8_t* p = k == 5 ? src.data() + 2 : pred.data() + 1;  // k 5: no residual
        const int ps = k == 5 ? 9 : 11;
        for (int qp = 0; qp <= 51; ++qp)
            for (int mode = 0; mode < 4; ++mode) {
                int32_t want[16], got[16], dcWant = -1, dcGot = -2;
                const bool intra = mode & 1, acOnly = mode & 2;
                const int nw = kv::ForwardQuant4x4Reference(s, 9, p, ps, qp, intra, acOnly, want, &dcWant);
                for (int t = 0; t <= nk; ++t) {
                    const int ng = (t < nk ? kernels[t]->forwardQuant : kv::ForwardQuant4x4)(s, 9, p, ps, qp, intra, acOnly,
                                                                                             got, &dcGot);
                    ASSERT_EQ(nw, ng) << "kernel " << t << " qp " << qp << " mode " << mode << " round " << round;
                    ASSERT_EQ(dcWant, dcGot) << "kernel " << t << " qp " << qp << " mode " << mode << " round " << round;
                    ASSERT_EQ(0, std::memcmp(want, got, sizeof(want)))
                        << "kernel " << t << " qp " << qp << " mode " << mode << " round " << round;
                }
            }
    }
}

// Two side-by-side blocks at once: each block's levels, count and DC coefficient as the reference
// gives them, whether both, one or neither block has a residual (each residual kind from above
// on the left and on the right), at every QP and mode.
TEST(ForwardQuant4x4Pair, MatchesTheReferenceOnEachBlock) {
    int nk = 0;
    const kv::QuantKernels* const* kernels = kv::AllQuantKernels(&nk);
    std::mt19937 rng(21);
    const int ss = 11, ps = 13;  // strides unlike the width
    std::vector<uint8_t> src(4 * ss), pred(4 * ps);
    auto fill = [&](int kind, int x0) {
        for (int y = 0; y < 4; ++y)
            for (int x = x0; x < x0 + 4; ++x) {
                uint8_t& s = src[y * ss + x];
                uint8_t& p = pred[y * ps + x];
                const int i = y * 4 + x;
                switch (kind) {
                case 0: s = static_cast<uint8_t>(rng()), p = static_cast<uint8_t>(rng()); break;
                case 1: s = 255, p = 0; break;
                case 2: s = 0, p = 255; break;
                case 3: s = static_cast<uint8_t>((i & 1) * 255), p = static_cast<uint8_t>((~i & 1) * 255); break;
                case 4: s = static_cast<uint8_t>(100 + rng() % 8), p = static_cast<uint8_t>(100 + rng() % 8); break;
                default: s = p = static_cast<uint8_t>(rng()); break;  // no residual
                }
            }
    };
    for (int round = 0; round < 72; ++round) {
        fill(round % 6, 0);
        fill(round / 6 % 6, 4);
        for (int qp = 0; qp <= 51; ++qp)
            for (int mode = 0; mode < 4; ++mode) {
                const bool intra = mode & 1, acOnly = mode & 2;
                int32_t want[2][16], dcWant[2];
                int nWant[2];
                for (int b = 0; b < 2; ++b)
                    nWant[b] = kv::ForwardQuant4x4Reference(src.data() + 4 * b, ss, pred.data() + 4 * b, ps, qp, intra,
                                                            acOnly, want[b], &dcWant[b]);
                for (int t = 0; t <= nk; ++t) {
                    int32_t got[2][16], dcGot[2] = {-1, -1};
                    int nGot[2] = {-1, -1};
                    (t < nk ? kernels[t]->forwardQuantPair : kv::ForwardQuant4x4Pair)(
                        src.data(), ss, pred.data(), ps, qp, intra, acOnly, got, dcGot, nGot);
                    for (int b = 0; b < 2; ++b) {
                        ASSERT_EQ(nWant[b], nGot[b]) << "kernel " << t << " block " << b << " qp " << qp << " round " << round;
                        ASSERT_EQ(dcWant[b], dcGot[b]) << "kernel " << t << " block " << b << " qp " << qp << " round " << round;
                        ASSERT_EQ(0, std::memcmp(want[b], got[b], sizeof(want[b])))
                            << "kernel " << t << " block " << b << " qp " << qp << " mode " << mode << " round " << round;
                    }
                }
            }
    }
}

// A block whose only coefficient is the DC term: the shortcut adds what the full inverse adds,
// clipping included, for every sign and size of the term.
TEST(InverseDcAdd, MatchesTheFullInverse) {
    std::mt19937 rng(17);
    for (int32_t dc : {0, 1, 31, 32, -32, -33, 640, -640, 5000, -5000, 1 << 20, -(1 << 20), 1 << 24, -(1 << 24)}) {
        uint8_t a[4 * 6], b[4 * 6];
        for (auto& v : a) v = static_cast<uint8_t>(rng());
        std::memcpy(b, a, sizeof(a));
        int32_t coef[16] = {dc};
        kv::Inverse4x4Add(coef, a, 6);
        kv::InverseDcAdd(dc, b, 6);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof(a))) << "dc " << dc;
    }
}

// Scaling back and the inverse in one: the same pictures as the reference scaling followed by
// the inverse at every QP, with and without a replaced DC term, the largest levels included.
TEST(DequantAdd4x4, MatchesTheReferenceScalingAndInverse) {
    std::mt19937 rng(9);
    for (int round = 0; round < 200; ++round) {
        int32_t levels[16];
        for (int i = 0; i < 16; ++i)
            levels[i] = round % 10 == 9 ? (i & 1 ? kv::kMaxLevel : -kv::kMaxLevel)
                      : round % 10 < 5  ? static_cast<int32_t>(rng() % 9) - 4
                                        : static_cast<int32_t>(rng() % (2 * kv::kMaxLevel + 1)) - kv::kMaxLevel;
        uint8_t pred[4 * 6];
        for (auto& v : pred) v = static_cast<uint8_t>(rng());
        const int32_t dcValue = static_cast<int32_t>(rng() % 20001) - 10000;
        for (int qp = 0; qp <= 51; ++qp)
            for (const int32_t* dc : {static_cast<const int32_t*>(nullptr), &dcValue}) {
                int32_t coef[16];
                kv::Dequant4x4Reference(levels, qp, dc != nullptr, coef);
                if (dc) coef[0] = *dc;
                uint8_t want[4 * 6], got[4 * 6];
                std::memcpy(want, pred, sizeof(pred));
                std::memcpy(got, pred, sizeof(pred));
                kv::Inverse4x4Add(coef, want, 6);
                kv::DequantAdd4x4(levels, qp, dc, got, 6);
                ASSERT_EQ(0, std::memcmp(want, got, sizeof(want))) << "qp " << qp << " round " << round << " dc " << !!dc;
            }
    }
}

}  // namespace

#include "mask_plane.h"

namespace {

// The BGR24 to 32-bit widening of the mask plane: every variant gives each pixel as BGR and a zero
// byte, for row lengths around each step size (the short tails included), on random pixels, without
// reading past the row (the row ends the buffer) or writing past 4 * w bytes.
TEST(WidenRow, EveryVariantGivesBgrAndAZeroByte) {
    int n = 0;
    const WidenRowFn* all = WidenRowKernels(&n);
    ASSERT_GE(n, 1);
    std::mt19937 rng(5);
    for (int t = 0; t < n; ++t)
        for (int w = 1; w <= 70; ++w) {
            std::vector<uint8_t> bgr(static_cast<size_t>(w) * 3);
            for (auto& v : bgr) v = static_cast<uint8_t>(rng());
            std::vector<uint8_t> want(static_cast<size_t>(w) * 4 + 4, 0xAA), got(want);
            for (int i = 0; i < w; ++i) {
                for (int c = 0; c < 3; ++c) want[4 * i + c] = bgr[3 * i + c];
                want[4 * i + 3] = 0;
            }
            all[t](bgr.data(), w, got.data());
            ASSERT_EQ(want, got) << "variant " << t << " width " << w;
        }
}

}  // namespace

#include "intra.h"

namespace {

// The taps of the 4x4 directional predictions: every variant gives the plain one's line, 2- and
// 3-tap values and row sequences (every byte a prediction reads), on random neighbours, on 0
// against 255 (the filters' largest sums and odd rounding), on flat and on missing neighbours.
TEST(Taps4x4, EveryVariantMatchesThePlainOne) {
    int n = 0;
    const kv::TapsFn* all = kv::TapsKernels(&n);
    ASSERT_GE(n, 1);
    std::mt19937 rng(23);
    // Bytes of taps a prediction reads: the line, F2[0..11], F3[0..12], then the row sequences.
    auto read = [](int i) { return i < 28 || (i >= 32 && i < 45) || (i >= 48 && i < 76); };
    for (int round = 0; round < 400; ++round) {
        kv::Edge4 e{};
        const int pattern = round % 4;
        for (int i = 0; i < 13; ++i) {
            const int v = pattern == 0 ? static_cast<int>(rng() & 255) : pattern == 1 ? (i & 1) * 255 : pattern == 2 ? 77 : 0;
            if (i < 8) e.top[i] = static_cast<uint8_t>(v);
            else if (i < 12) e.left[i - 8] = static_cast<uint8_t>(255 - v);
            else e.topLeft = static_cast<uint8_t>(v ^ 0x5A);
        }
        if (pattern == 3) e.left[2] = 255;  // neighbours missing but one: zeros around a peak
        kv::Edge4 want = e;
        all[0](want);
        for (int t = 1; t < n; ++t) {
            kv::Edge4 got = e;
            all[t](got);
            for (int i = 0; i < 80; ++i) {
                if (!read(i)) continue;
                ASSERT_EQ(want.taps[i], got.taps[i]) << "variant " << t << " byte " << i << " round " << round;
            }
        }
    }
}

}  // namespace
