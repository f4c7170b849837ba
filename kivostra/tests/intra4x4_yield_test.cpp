// When a picture's macroblocks of one kind stop trying intra 4x4: after the first trials, as long
// as it saves less than a twentieth of the intra 16x16 cost, and back on once probes show it
// paying; and that a macroblock consults the yield of its own kind only.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "analyse.h"
#include "intra4x4_yield.h"

namespace {

TEST(Intra4x4Yield, TrialsStopWhereTheySaveTooLittleAndResumeWhereProbesGain) {
    // Every macroblock costs 100 in intra 16x16; intra 4x4 costs firstCost4 on the first 32
    // trials, laterCost4 on those after.
    struct Case {
        const char* what;
        int firstCost4, laterCost4;
        int tries;  // of 160 macroblocks
    };
    const Case cases[] = {
        {"no saving: 32 trials, then one macroblock in eight", 100, 100, 32 + 16},
        {"a trial that costs more saves nothing (no negative saving)", 150, 150, 32 + 16},
        {"4 % saved: below a twentieth", 96, 96, 32 + 16},
        {"5 % saved: every macroblock tries", 95, 95, 160},
        {"probes at macroblocks 40 and 48 that save all turn it back on", 100, 0, 32 + 2 + 112},
        {"a picture that starts saving and then stops", 50, 100, 160},
    };
    for (const Case& c : cases) {
        kv::Intra4x4Yield yield;
        int tries = 0;
        for (int mb = 0; mb < 160; ++mb) {
            if (!yield.Try()) continue;
            yield.Add(100, tries < 32 ? c.firstCost4 : c.laterCost4);
            ++tries;
        }
        EXPECT_EQ(tries, c.tries) << c.what;
    }
}

// A P-picture macroblock tries intra 4x4 by the yield of its own kind (natural: mask offset 0,
// synthetic: below 0): one whose kind's trials saved nothing is coded intra 16x16 even where intra
// 4x4 would win by far, whatever the other kind's trials bought.
TEST(Intra4x4Yield, AMacroblockConsultsTheYieldOfItsKind) {
    // The top-left macroblock of a 32x32 picture, every column of it one random value: intra 16x16
    // has no row above to predict from, intra 4x4 predicts the blocks below the first row exactly.
    kv::Picture src, rec;
    src.Allocate(32, 32);
    rec.Allocate(32, 32);
    std::mt19937 rng(5);
    for (int x = 0; x < 16; ++x) {
        const uint8_t v = static_cast<uint8_t>(rng());
        for (int y = 0; y < 16; ++y) src.y.Row(y)[x] = v;
    }
    const struct {
        int8_t maskOffset;
        int stopped;  // the kind whose yield saved nothing: 0 natural, 1 synthetic
        kv::MbKind want;
    } cases[] = {{0, 0, kv::MbKind::I16x16}, {0, 1, kv::MbKind::I4x4}, {-4, 1, kv::MbKind::I16x16},
                 {-4, 0, kv::MbKind::I4x4}};
    for (const auto& c : cases) {
        kv::Intra4x4Yield yields[2];
        for (int i = 0; i < 32; ++i) {
            ASSERT_TRUE(yields[c.stopped].Try());
            yields[c.stopped].Add(100, 100);
        }
        std::vector<kv::MbInfo> mbs(4);
        const int8_t offsets[4] = {c.maskOffset, 0, 0, 0};
        kv::SliceContext ctx;
        ctx.src = &src;
        ctx.rec = &rec;
        ctx.mbs = mbs.data();
        ctx.mbw = ctx.mbh = 2;
        ctx.maskQpOffset = offsets;
        kv::MbResidual r;
        kv::MbSyntax syn;
        ASSERT_TRUE(kv::TryIntra(ctx, 0, 0, 26, -1, mbs[0], r, syn, nullptr, yields));
        EXPECT_EQ(static_cast<int>(c.want), static_cast<int>(mbs[0].kind))
            << "mask offset " << int{c.maskOffset} << ", stopped kind " << c.stopped;
    }
}

}  // namespace
