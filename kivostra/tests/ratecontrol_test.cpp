// Rate control in isolation: the cap a one-second buffer sets after the frames before, and the QP
// chosen between an attempt over the cap and one far under the frame's target.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "kivostra.h"
#include "ratecontrol.h"

namespace {

// 100 kbit/s at 5 fps, nothing spent yet: a frame's target is its share and half of what the
// second saves beyond it (20000 + 40000 bits), under 7/8 of the cap.
constexpr int64_t kRate = 100000;
constexpr int64_t kAim = 60000;

// Two attempts at a frame: the first over the cap, the next under it.
struct Attempts {
    int overQp;
    int64_t overBits;
    int qp;
    int64_t bits;
};
std::ostream& operator<<(std::ostream& os, const Attempts& a) {
    return os << a.overQp << ":" << a.overBits << " then " << a.qp << ":" << a.bits;
}

kv::RateControl Fresh() {
    kv::RateControl rc;
    rc.Configure(kRate, 5, KV_RATE_AVERAGE, 100);
    return rc;
}

// The cap: the buffer's room (a second's bits, less what the frames before left in it after
// draining a share, 20000 bits, per frame) beyond an eighth share for each of the four frames to
// come, at least half a second's bits. A slide that took most of a second leaves the next slide,
// four frames later, the whole room again.
TEST(RateControl, CapFollowsTheBufferRoom) {
    struct Row {
        std::vector<int64_t> before;
        int64_t cap;
    };
    const Row rows[] = {
        {{}, 90000},
        {{80000}, 50000},                     // 60000 left in: room 40000, half a second stands
        {{80000, 0, 0}, 70000},               // 20000 left in
        {{80000, 0, 0, 0}, 90000},            // drained
        {{20000, 20000, 20000, 20000}, 90000},  // steady at the share: nothing builds up
        {{100000, 40000, 40000}, 50000},      // 120000 left in: no room, half a second
    };
    for (const Row& r : rows) {
        kv::RateControl rc = Fresh();
        for (int64_t b : r.before) rc.Spent(b);
        EXPECT_EQ(r.cap, rc.FrameCap()) << ::testing::PrintToString(r.before);
    }
}

// The QP between: the finest at which the line through the two attempts (log2 of the bits
// against QP) stays at or under the aim, one step finer is over it.
TEST(RateControl, BracketQpMeetsTheAimOnTheLineThroughBothAttempts) {
    const kv::RateControl rc = Fresh();
    for (const Attempts& r : {Attempts{30, 400000, 40, 20000}, Attempts{20, 3000000, 38, 10000},
                              Attempts{38, 520000, 51, 14000}, Attempts{24, 90000, 34, 2000}}) {
        const int q = rc.BracketQp(r.overQp, r.overBits, r.qp, r.bits);
        SCOPED_TRACE(::testing::Message() << r << " -> " << q);
        ASSERT_GT(q, r.overQp);
        ASSERT_LT(q, r.qp);
        const double perStep = std::log2(double(r.overBits) / double(r.bits)) / (r.qp - r.overQp);
        auto line = [&](int qp) { return double(r.overBits) * std::exp2(-perStep * (qp - r.overQp)); };
        EXPECT_LE(line(q), kAim * 1.05);
        EXPECT_GT(line(q - 1), kAim * 0.95);
    }
}

// No QP between: the attempt under the cap is not far under the aim, the two QPs are neighbours,
// or the first attempt was not over the aim.
TEST(RateControl, BracketQpStandsWhereNothingLiesBetween) {
    const kv::RateControl rc = Fresh();
    for (const Attempts& r : {Attempts{30, 400000, 40, kAim / 2 + 1}, Attempts{30, 400000, 31, 1000}, Attempts{30, kAim, 40, 1000}})
        EXPECT_EQ(-1, rc.BracketQp(r.overQp, r.overBits, r.qp, r.bits)) << r;
}

// The refresh of a still picture takes what the buffer drains in each frame beyond the changes,
// less a share of what the buffer holds: frames of refresh alone spend most of the target, never
// fill the buffer, and leave the room a new picture took back within two seconds. Below 32 bits a
// macroblock and frame (1000 macroblocks here) nothing is refreshed.
TEST(RateControl, RefreshSpendsTheDrainAndLetsTheBufferEmpty) {
    struct Row {
        int mbCount;
        int64_t before;  // a first picture's bits
        int changedMbs;  // changed macroblocks in every frame
        bool refreshed;
    };
    const Row rows[] = {{100, 0, 0, true}, {100, 90000, 0, true}, {100, 0, 10, true}, {100, 90000, 10, true},
                        {1000, 0, 0, false}, {1000, 90000, 10, false}};
    constexpr int kFrames = 10, kQp = 26;
    constexpr int64_t kShare = kRate / 5;
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.mbCount << " macroblocks, " << r.before << " bits before, "
                                          << r.changedMbs << " changed");
        kv::RateControl rc;
        rc.Configure(kRate, 5, KV_RATE_AVERAGE, r.mbCount);
        const int64_t emptyCap = rc.FrameCap();
        rc.Spent(r.before);
        int64_t spent = 0;
        for (int f = 0; f < kFrames; ++f) {
            const int64_t changes = r.changedMbs ? rc.EstimateBits(rc.Kind(false, r.changedMbs), r.changedMbs, kQp) : 0;
            const int64_t budget = rc.RefreshBudget(false, r.changedMbs, kQp);
            if (!r.refreshed) EXPECT_EQ(0, budget) << "frame " << f;
            EXPECT_LE(changes + budget, kShare) << "frame " << f << ": more than the buffer drains";
            rc.Update(false, r.changedMbs, kQp, budget > 0 ? r.mbCount / 4 : 0, kQp - 6, changes + budget);
            spent += changes + budget;
        }
        EXPECT_GE(rc.FrameCap() * 10, emptyCap * 9) << "the buffer kept what the first picture left";
        if (r.refreshed) EXPECT_GE(spent * 10, (kFrames * kShare - r.before) * 7) << "spent " << spent;
    }
}

// Frame after frame of a wide change (a video, a page scrolling), each coded at the QP chosen for
// it and costing what the model said: the buffer settles half full, so six seconds of it spend
// within a tenth of their target (settling nine tenths full would take 1.13 times it).
TEST(RateControl, SteadyWideChangesSettleWithTheBufferHalfFull) {
    constexpr int kFrames = 30, kMbs = 100;
    kv::RateControl rc = Fresh();
    int64_t spent = 0;
    for (int f = 0; f < kFrames; ++f) {
        const int qp = rc.FrameQp(false, kMbs, kv::RateControl::kMinQp, false, f > 0);
        const int64_t bits = rc.EstimateBits(kv::MbCost::Wide, kMbs, qp);
        rc.Update(false, kMbs, qp, 0, 0, bits);
        spent += bits;
    }
    const int64_t target = kRate / 5 * kFrames;
    EXPECT_GE(spent * 10, target * 9) << "spent " << spent;
    EXPECT_LE(spent * 10, target * 11) << "spent " << spent;
}

}  // namespace
