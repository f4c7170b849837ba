// mb_qp_delta: every pair of QPs is reachable with a delta in [-26, 25], as the decoder derives
// QP_Y = (QP_Y,PRED + mb_qp_delta + 52) % 52.
#include <gtest/gtest.h>

#include "macroblock.h"

TEST(MbQpDelta, EveryPairWithinTheRange) {
    for (int pred = 0; pred < 52; ++pred)
        for (int qp = 0; qp < 52; ++qp) {
            const int d = kv::MbQpDelta(qp, pred);
            ASSERT_GE(d, -26) << pred << " -> " << qp;
            ASSERT_LE(d, 25) << pred << " -> " << qp;
            ASSERT_EQ((pred + d + 52) % 52, qp) << pred << " -> " << qp;
        }
}
