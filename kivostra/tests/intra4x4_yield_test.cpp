// When a picture's natural macroblocks stop trying intra 4x4: after the first trials, as long as
// it saves less than a twentieth of the intra 16x16 cost, and back on once probes show it paying.
#include <gtest/gtest.h>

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

}  // namespace
