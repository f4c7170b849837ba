// Context initialisation and the engine tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cabac_encoder.h"

namespace kv {
namespace {

struct InitCase {
    int ctx;
    bool intra;
    int idc, qp;
    int pStateIdx, valMps;
};

TEST(ContextInit, MatchesTheFormulaWorkedByHand) {
    // preCtxState = Clip3(1, 126, ((m * Clip3(0, 51, QP)) >> 4) + n), >> rounding down.
    const InitCase cases[] = {
        {0, true, 0, 26, 46, 0},       // (20,-15): 520>>4 = 32, 17 -> 63-17
        {0, false, 2, 51, 15, 0},      // 1020>>4 = 63, 48
        {6, true, 0, 26, 17, 1},       // (-28,127): -728>>4 = -46 (not -45), 81 -> 81-64
        {6, true, 0, 0, 62, 1},        // 127 clipped to 126
        {11, false, 0, 30, 12, 1},     // (23,33): 690>>4 = 43, 76
        {14, false, 2, 20, 25, 0},     // (-10,51): -200>>4 = -13, 38
        {60, false, 1, 44, 22, 0},     // (0,41)
        {227, true, 0, 40, 0, 0},      // (-3,71): -120>>4 = -8, 63: the last MPS-0 state
        {178, false, 1, 0, 62, 0},     // (102,-94): -94 clipped to 1
        {178, false, 1, 51, 62, 1},    // 5202>>4 = 325, 231 clipped to 126
        {399, true, 0, 51, 55, 1},     // (31,21): 1581>>4 = 98, 119
        {0, true, 0, -5, 62, 0},       // QP clipped to 0: -15 clipped to 1
        {0, true, 0, 70, 15, 0},       // QP clipped to 51
        {kCtxTerminate, true, 0, 26, 63, 0},
        {kCtxTerminate, false, 2, 40, 63, 0},
    };
    for (const InitCase& c : cases) {
        EXPECT_EQ(InitialCabacState(c.ctx, c.intra, c.idc, c.qp), PackCabacState(c.pStateIdx, c.valMps))
            << "ctxIdx " << c.ctx << " qp " << c.qp << (c.intra ? " I" : " P") << c.idc;
    }
}

TEST(ContextInit, SliceContextsComeFromTheirTable) {
    CabacEncoder enc;
    enc.StartSlice(false, 1, 33);
    for (int ctx = 0; ctx < kCabacContexts; ++ctx) ASSERT_EQ(enc.State(ctx), InitialCabacState(ctx, false, 1, 33));
    enc.StartSlice(true, 2, 33);  // cabac_init_idc does not apply to I slices
    for (int ctx = 0; ctx < kCabacContexts; ++ctx) ASSERT_EQ(enc.State(ctx), InitialCabacState(ctx, true, 0, 33));
}

TEST(ContextInit, TablesAgreeWhereTheStandardSharesThem) {
    // mb_type of I slices (0..10), mb_qp_delta, intra prediction modes (60..69) have one (m, n)
    // for all slice types; contexts only P and B slices use (11..59) are empty in the I table.
    for (int row = 1; row < 4; ++row) {
        for (int ctx : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69}) {
            EXPECT_EQ(kCabacInitMn[row][ctx][0], kCabacInitMn[0][ctx][0]) << row << " " << ctx;
            EXPECT_EQ(kCabacInitMn[row][ctx][1], kCabacInitMn[0][ctx][1]) << row << " " << ctx;
        }
    }
    for (int ctx = 11; ctx < 60; ++ctx) {
        EXPECT_EQ(kCabacInitMn[0][ctx][0], 0);
        EXPECT_EQ(kCabacInitMn[0][ctx][1], 0);
        EXPECT_TRUE(kCabacInitMn[1][ctx][0] != 0 || kCabacInitMn[1][ctx][1] != 0) << ctx;
    }
}

TEST(EngineTables, RangeTableFollowsTheProbabilityModel) {
    // rangeTabLPS[s][q] approximates Q_q * p_s with p_s = 0.5 * alpha^s,
    // alpha = (0.01875 / 0.5)^(1/63) and Q_q the midpoints 288, 352, 416, 480 of the range
    // quarters, at most 128 in the first quarter; the last row is the non-adapting state 63.
    const double alpha = std::pow(0.01875 / 0.5, 1.0 / 63);
    for (int s = 0; s < 63; ++s) {
        for (int q = 0; q < 4; ++q) {
            const double model = std::min((288 + 64 * q) * 0.5 * std::pow(alpha, s), q == 0 ? 128.0 : 256.0);
            EXPECT_NEAR(kCabacRangeLps[s][q], model, 0.06 * model + 1.0) << s << " " << q;
            if (q > 0) {
                EXPECT_GT(kCabacRangeLps[s][q], kCabacRangeLps[s][q - 1]);
            }
            if (s > 0) {
                EXPECT_LE(kCabacRangeLps[s][q], kCabacRangeLps[s - 1][q]);
            }
        }
    }
    EXPECT_EQ(kCabacRangeLps[0][0], 128);
    EXPECT_EQ(kCabacRangeLps[0][3], 240);
    EXPECT_EQ(kCabacRangeLps[62][0], 6);
    EXPECT_EQ(kCabacRangeLps[62][3], 9);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(kCabacRangeLps[63][q], 2);
}

TEST(EngineTables, TransitionsStepUpOnMpsAndBackOnLps) {
    for (int s = 0; s < 62; ++s) EXPECT_EQ(kCabacTransMps[s], s + 1);
    EXPECT_EQ(kCabacTransMps[62], 62);
    EXPECT_EQ(kCabacTransMps[63], 63);
    for (int s = 1; s < 63; ++s) {
        EXPECT_LT(kCabacTransLps[s], s);
        EXPECT_GE(kCabacTransLps[s], kCabacTransLps[s - 1]);
    }
    EXPECT_EQ(kCabacTransLps[0], 0);
    EXPECT_EQ(kCabacTransLps[62], 38);
    EXPECT_EQ(kCabacTransLps[63], 63);
}

}  // namespace
}  // namespace kv
