// Play clock arithmetic with tick counts given by the test, and the pair seen whole across threads.
#include <gtest/gtest.h>

#include <thread>

#include "instance/play_clock.h"

TEST(PlayClock, ReadingRunsOnFromTheLastUpdate) {
    CPlayClock clock;
    EXPECT_EQ(0u, clock.Reading(0));
    clock.Anchor(1000);  // start: anchored, no report yet
    EXPECT_EQ(250u, clock.Reading(1250)) << "ms since the start";
    bool before = true;
    clock.Store({PlayTimeForPosition(900, 400, before), 5000});  // start 400, report 900
    EXPECT_FALSE(before);
    EXPECT_EQ(500u, clock.Load().m_dwPlayTimer);
    EXPECT_EQ(700u, clock.Reading(5200));
}

TEST(PlayClock, TickWrapBetweenUpdateAndReading) {
    CPlayClock clock;
    clock.Store({1234, 0xFFFFFF00u});
    EXPECT_EQ(1234u + 0x100u + 50u, clock.Reading(50));
}

TEST(PlayClock, AnchorKeepsAReportMadeBeforeTheStart) {
    CPlayClock clock;
    clock.Store({70000, 100});  // report before the start: absolute position
    clock.Anchor(9000);
    EXPECT_EQ(70000u, clock.Load().m_dwPlayTimer);
    EXPECT_EQ(9000u, clock.Load().m_dwTickCount);
    EXPECT_EQ(70030u, clock.Reading(9030));
}

TEST(PlayClock, PositionsBeforeTheStart) {
    const struct {
        uint32_t position, start, playTime;
        bool before;
    } cases[] = {
        {900, 400, 500, false}, {400, 400, 0, false}, {399, 400, 400, true}, {0, 400, 400, true},
        {100, 0, 100, false},   {0x80000000u, 0, 0, true}, {0x7FFFFFFFu, 0, 0x7FFFFFFFu, false},
    };
    for (const auto& c : cases) {
        bool before = !c.before;
        EXPECT_EQ(c.playTime, PlayTimeForPosition(c.position, c.start, before)) << c.position;
        EXPECT_EQ(c.before, before) << c.position;
    }
}

TEST(PlayClock, ReaderNeverSeesHalfAnUpdate) {
    // Every update keeps play time + (reader's tick - tick count) constant for a fixed reader
    // tick, so a torn pair shows up as a different reading.
    CPlayClock clock;
    constexpr uint32_t kNow = 0x40000000u;
    clock.Store({kNow, kNow});  // reading kNow at tick kNow... and at every pair below
    std::thread writer([&] {
        for (uint32_t i = 1; i <= 200000; ++i) clock.Store({kNow + i * 7919u, kNow + i * 7919u});
    });
    uint32_t torn = 0;
    for (int i = 0; i < 200000; ++i)
        if (clock.Reading(kNow) != kNow) ++torn;
    writer.join();
    EXPECT_EQ(0u, torn);
}
