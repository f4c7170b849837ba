// Motion search and global shift estimation on synthetic pictures: the shift or vector that made
// the source is found, within the vector range the stream's level allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bitwriter.h"
#include "mc.h"
#include "me.h"
#include "pixel.h"

namespace {

// A picture of soft texture (random values averaged over 4x4) with sharp bars every few rows,
// like a page of text: every shift of it looks different.
kv::Plane Page(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int> raw(static_cast<size_t>(w + 3) * (h + 3));
    for (int& v : raw) v = static_cast<int>(rng() % 256);
    kv::Plane p;
    p.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int s = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) s += raw[static_cast<size_t>(y + j) * (w + 3) + x + i];
            p.Row(y)[x] = static_cast<uint8_t>(rng() % 7 == 0 && y % 11 < 2 ? 0 : s / 16);
        }
    return p;
}

// src rows y come from page rows y + shift; outside the page the rows are flat.
kv::Plane Shifted(const kv::Plane& page, int h, int shift) {
    kv::Plane p;
    p.Allocate(page.width, h);
    for (int y = 0; y < h; ++y) {
        const int from = y + shift;
        if (from >= 0 && from < page.height) std::memcpy(p.Row(y), page.Row(from), static_cast<size_t>(page.width));
        else std::memset(p.Row(y), 128, static_cast<size_t>(page.width));
    }
    return p;
}

// Scrolls farther than the old 240-row reach are found where the level allows such vectors
// (1280x720: level 3.1, 511 rows); a small picture's level 3 keeps every result within 255 rows.
TEST(EstimateScroll, FindsLongShiftsWithinTheLevelLimit) {
    const struct {
        int w, h, shift, maxRows;
        bool found;
    } cases[] = {{1280, 720, 300, 511, true}, {1280, 720, -420, 511, true}, {1280, 720, 37, 511, true},
                 {640, 480, 120, 255, true},  {640, 480, 300, 255, false}};
    for (const auto& c : cases) {
        const kv::Plane page = Page(c.w, c.h, 7);
        const kv::Plane src = Shifted(page, c.h, c.shift);
        const int mbw = c.w / 16, mbh = c.h / 16;
        std::vector<uint8_t> changed(static_cast<size_t>(mbw) * mbh, 1);
        const kv::Mv got = kv::EstimateScroll(src, page, changed.data(), mbw, mbh);
        EXPECT_EQ(0, got.x) << c.w << "x" << c.h << " shift " << c.shift;
        EXPECT_LE(std::abs(got.y), c.maxRows * 4) << c.w << "x" << c.h << " shift " << c.shift;
        if (c.found) {
            EXPECT_EQ(c.shift * 4, got.y) << c.w << "x" << c.h << " shift " << c.shift;
        }
    }
}

// Content repeating every 64 rows matches equally at every shift 64 apart: of those, the one
// taken is the first when the shifts are tried from the most negative up (-476 in 1280x720: the
// next, -540, leaves less than a quarter of the rows inside the picture and passes the level's
// 511), whichever was costed first. Samples off by one where -476 first meets the picture make
// it look worse there than -412, which is then costed first, and leave both costs zero.
TEST(EstimateScroll, TiesGoToTheMostNegativeShift) {
    const kv::Plane page = Page(1280, 64, 5);
    kv::Plane ref, src;
    ref.Allocate(1280, 720);
    src.Allocate(1280, 720);
    for (int y = 0; y < 720; ++y) {
        std::memcpy(ref.Row(y), page.Row(y % 64), 1280);
        std::memcpy(src.Row(y), page.Row((y + 36) % 64), 1280);
    }
    std::vector<uint8_t> changed(80 * 45, 1);
    EXPECT_EQ(-476 * 4, kv::EstimateScroll(src, ref, changed.data(), 80, 45).y);
    for (int y = 480; y <= 536; y += 8)
        for (int x = 0; x < 96; x += 16) src.Row(y)[x] ^= 1;
    EXPECT_EQ(-476 * 4, kv::EstimateScroll(src, ref, changed.data(), 80, 45).y);
}

// A block predicted from the reference at a quarter-sample vector is found exactly, from a
// start next to it or from the predicted vector, and the prediction handed back is the one the
// decoder forms; scrolled content is not refined off the scroll. A block the reference cannot
// predict makes the search give up when asked to.
TEST(SearchMotion, FindsQuarterSampleVectorsAndGivesUpOnNewContent) {
    const kv::Plane ref = Page(256, 192, 3);
    kv::SubpelPlanes planes;
    planes.Allocate(ref.width, ref.height);
    const struct {
        kv::Mv truth, start, mvp;
    } cases[] = {{{5, -3}, {4, -4}, {0, 0}}, {{-22, 13}, {-20, 12}, {0, 0}}, {{9, 6}, {0, 0}, {9, 6}},
                 {{-2, -1}, {0, 0}, {-2, 0}}, {{40, -36}, {41, -37}, {40, -36}}};
    for (const auto& c : cases) {
        const int x = 96, y = 80;
        kv::Plane src;
        src.Allocate(ref.width, ref.height);
        uint8_t block[256];
        kv::PredictLumaMc(ref, x, y, c.truth.x, c.truth.y, 16, 16, block, 16);
        for (int j = 0; j < 16; ++j) std::memcpy(src.Row(y + j) + x, block + j * 16, 16);
        uint8_t pred[256];
        const kv::MotionResult r = kv::SearchMotion(src, ref, planes, x, y, 16, 16, c.mvp, &c.start, 1, 4, -1, pred);
        EXPECT_FALSE(r.abandoned);
        EXPECT_TRUE(r.mv == c.truth) << "found " << r.mv.x << "," << r.mv.y << " for " << c.truth.x << "," << c.truth.y;
        EXPECT_EQ(0, std::memcmp(pred, block, sizeof(block))) << "vector " << c.truth.x << "," << c.truth.y;
    }
    // On the scroll's whole-sample vector the search stays there (costed as that vector), even where
    // a quarter sample off would match better: scrolled content moves by whole samples.
    for (const kv::Mv scroll : {kv::Mv{}, kv::Mv{0, -48}}) {
        const int x = 96, y = 80;
        const kv::Mv truth{0, -47};
        kv::Plane src;
        src.Allocate(ref.width, ref.height);
        uint8_t block[256], pred[256], whole[256];
        kv::PredictLumaMc(ref, x, y, truth.x, truth.y, 16, 16, block, 16);
        for (int j = 0; j < 16; ++j) std::memcpy(src.Row(y + j) + x, block + j * 16, 16);
        const kv::Mv start{0, -48};
        const kv::MotionResult r = kv::SearchMotion(src, ref, planes, x, y, 16, 16, start, &start, 1, 4, -1, pred, scroll);
        const kv::Mv want = scroll == kv::Mv{} ? truth : scroll;
        EXPECT_TRUE(r.mv == want) << "found " << r.mv.x << "," << r.mv.y;
        kv::PredictLumaMc(ref, x, y, want.x, want.y, 16, 16, whole, 16);
        // The cost is the prediction's SATD and the vector bits; the quarters' SATDs come along.
        const int satd = kv::Satd(src.Row(y) + x, src.width, whole, 16, 16, 16);
        EXPECT_EQ(satd + 4 * (kv::SeBits(want.x - start.x) + kv::SeBits(want.y - start.y)), r.cost);
        ASSERT_TRUE(r.quadKnown);
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(kv::Satd(src.Row(y + (q >> 1) * 8) + x + (q & 1) * 8, src.width, whole + (q >> 1) * 128 + (q & 1) * 8,
                               16, 8, 8),
                      r.quad[q]);
        EXPECT_EQ(0, std::memcmp(pred, whole, sizeof(whole)));
    }
    kv::Plane fresh = Page(256, 192, 99);
    const kv::Mv none;
    // The limit counts vector bits too: the zero vector's two cost 8 at lambda 4.
    EXPECT_TRUE(kv::SearchMotion(fresh, ref, planes, 96, 80, 16, 16, none, &none, 1, 4, 16).abandoned);
    EXPECT_FALSE(kv::SearchMotion(ref, ref, planes, 96, 80, 16, 16, none, &none, 1, 4, 16).abandoned);
    // A limit on the whole-sample result keeps it from the refinement: a block a quarter sample
    // off, but for one sample 100 off (a residual whose SATD passes its SAD), is found under a
    // limit its whole-sample result meets, given up under one its SAD passes, and left at the
    // whole-sample result, costed in SATD, under one only its SATD passes.
    const kv::Mv truth{5, -3}, start{4, -4}, whole{4, -4};
    kv::Plane src;
    src.Allocate(ref.width, ref.height);
    uint8_t block[256];
    kv::PredictLumaMc(ref, 96, 80, truth.x, truth.y, 16, 16, block, 16);
    for (int j = 0; j < 16; ++j) std::memcpy(src.Row(80 + j) + 96, block + j * 16, 16);
    uint8_t& changed = src.Row(85)[101];
    changed = static_cast<uint8_t>(changed < 128 ? changed + 100 : changed - 100);
    uint8_t wholePred[256];
    kv::PredictLumaMc(ref, 96, 80, whole.x, whole.y, 16, 16, wholePred, 16);
    const int bits = 4 * 2;  // the vector difference 0,0: one bit each, at lambda 4
    const int wholeSad = kv::SadBelow(src.Row(80) + 96, src.width, wholePred, 16, 16, 16, 1 << 20) + bits;
    const int wholeSatd = kv::Satd(src.Row(80) + 96, src.width, wholePred, 16, 16, 16) + bits;
    ASSERT_GT(wholeSatd, wholeSad + 1);
    enum Outcome { kRefined, kWhole, kAbandoned };
    const struct {
        int limit;
        Outcome want;
    } limits[] = {{-1, kRefined}, {1 << 20, kRefined}, {wholeSad - 1, kAbandoned}, {wholeSad + 1, kWhole}};
    for (const auto& c : limits) {
        const kv::MotionResult r =
            kv::SearchMotion(src, ref, planes, 96, 80, 16, 16, start, &start, 1, 4, -1, nullptr, kv::Mv{}, c.limit);
        EXPECT_EQ(c.want == kAbandoned, r.abandoned) << "limit " << c.limit;
        if (c.want == kAbandoned) continue;
        EXPECT_TRUE(r.mv == (c.want == kRefined ? truth : whole))
            << "limit " << c.limit << ": found " << r.mv.x << "," << r.mv.y;
        if (c.want == kWhole) {
            EXPECT_EQ(wholeSatd, r.cost) << "limit " << c.limit;
        }
    }
}

// Sub-sample refinement stays within the level's vertical vector range: at 640x480 (level 3) a
// block whose content lies just past 255.75 rows away is given the farthest legal vector, not one
// beyond it; one just inside is found exactly.
TEST(SearchMotion, FractionsStayWithinTheVerticalLimit) {
    const kv::Plane ref = Page(640, 480, 5);
    kv::SubpelPlanes planes;
    planes.Allocate(ref.width, ref.height);
    const struct {
        int y, truth, start;
    } cases[] = {{0, 4 * 255 + 3, 4 * 255}, {0, 4 * 256 + 1, 4 * 255}, {464, -4 * 256, -4 * 255}, {464, -4 * 256 - 2, -4 * 255}};
    for (const auto& c : cases) {
        const int x = 96;
        kv::Plane src;
        src.Allocate(ref.width, ref.height);
        uint8_t block[256];
        kv::PredictLumaMc(ref, x, c.y, 0, c.truth, 16, 16, block, 16);
        for (int j = 0; j < 16; ++j) std::memcpy(src.Row(c.y + j) + x, block + j * 16, 16);
        const kv::Mv start{0, c.start};
        const kv::MotionResult r = kv::SearchMotion(src, ref, planes, x, c.y, 16, 16, start, &start, 1, 4);
        EXPECT_LE(r.mv.y, 4 * 255 + 3) << "truth " << c.truth;
        EXPECT_GE(r.mv.y, -4 * 256) << "truth " << c.truth;
        if (c.truth <= 4 * 255 + 3 && c.truth >= -4 * 256) {
            EXPECT_EQ(c.truth, r.mv.y);
        }
    }
}

}  // namespace
