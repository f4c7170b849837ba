// The instance's play clock with a tick source the test controls: reports, readings, the trace
// of every report and the warning for a position before the start.
#include <gtest/gtest.h>

#include <string>

#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"
#include "instance/screen_capture_win.h"
#include "module/trace.h"
#include "module/trace_record.h"

namespace {

uint32_t g_ticks = 0;
uint32_t g_tickStep = 0;  // added after every reading
DWORD WINAPI FakeTicks() {
    const uint32_t now = g_ticks;
    g_ticks += g_tickStep;
    return now;
}

struct CClockFixture {
    CTempFolder folder;
    CScreenCapture cap{nullptr, folder.File(L"out.264").c_str()};
    CClockFixture() {
        cap.m_pfnGetTickCount = FakeTicks;
        g_ticks = 0;
        g_tickStep = 0;
        TakeTraceLines();
    }
    ~CClockFixture() { cap.ReleaseResources(); }
    // What StartCapture does to the clock.
    void Start(uint32_t dwStartTimer) {
        cap.m_dwStartTimer = dwStartTimer;
        cap.m_PlayClock.Anchor(g_ticks);
    }
};

}  // namespace

TEST(PlayClockInstance, ReportThenTicks) {
    CClockFixture f;
    g_ticks = 10000;
    f.Start(400);
    g_ticks = 10300;
    EXPECT_EQ(300u, f.cap.GetPlayTime()) << "without a report: ms since the start";
    EXPECT_EQ(1, f.cap.SetPlayTimer(900));
    EXPECT_EQ(500u, f.cap.m_PlayClock.Load().m_dwPlayTimer);
    EXPECT_EQ(10300u, f.cap.m_PlayClock.Load().m_dwTickCount);
    g_ticks += 200;
    EXPECT_EQ(700u, f.cap.GetPlayTime());
    const auto lines = TakeTraceLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(static_cast<uint32_t>(TRACE_INFO), lines[0].level);
    EXPECT_EQ(L"SetPlayTimer() dwPlayTimer = 900, current player time = 300", lines[0].text);
}

TEST(PlayClockInstance, ReportsTable) {
    // Start position, reports (tick, position), then the reading at a later tick.
    const struct {
        const char* name;
        uint32_t start;
        uint32_t tick1, pos1, tick2, pos2;
        uint32_t readTick, reading;
        bool warning;
    } cases[] = {
        {"seek back: the clock goes back", 0, 100, 5000, 200, 2000, 300, 2100, false},
        {"position before the start takes the start's value", 400, 100, 900, 200, 300, 250, 450, true},
        {"tick count wraps between report and reading", 0, 0xFFFFFF00u, 1000, 0xFFFFFF10u, 1000, 0x10u, 1256, false},
        {"far positions wrap modulo 2^32", 0x10u, 0, 0x20u, 0, 0x0Fu, 5, 0x15u, true},
    };
    for (const auto& c : cases) {
        CClockFixture f;
        f.Start(c.start);
        g_ticks = c.tick1;
        f.cap.SetPlayTimer(c.pos1);
        g_ticks = c.tick2;
        f.cap.SetPlayTimer(c.pos2);
        g_ticks = c.readTick;
        EXPECT_EQ(c.reading, f.cap.GetPlayTime()) << c.name;
        size_t warnings = 0;
        for (const auto& l : TakeTraceLines())
            if (l.level == TRACE_WARNING) {
                EXPECT_EQ(L"(int)m_dwPlayTimer < 0", l.text) << c.name;
                ++warnings;
            }
        EXPECT_EQ(c.warning ? 1u : 0u, warnings) << c.name;
    }
}

TEST(PlayClockInstance, ReportBeforeTheStartIsKeptByTheStart) {
    CClockFixture f;
    g_ticks = 50;
    f.cap.SetPlayTimer(70000);  // start position still 0: the absolute position
    g_ticks = 9000;
    f.Start(60000);
    EXPECT_EQ(70000u, f.cap.GetPlayTime());
    g_ticks = 9040;
    EXPECT_EQ(70040u, f.cap.GetPlayTime());
}

TEST(PlayClockInstance, TheStoredTickIsTakenAfterTheTrace) {
    CClockFixture f;
    g_ticks = 1000;
    g_tickStep = 7;  // every reading of the tick source moves it on
    f.cap.SetPlayTimer(300);
    // The first reading (1000) feeds the trace, the second (1007) anchors the clock.
    EXPECT_EQ(1007u, f.cap.m_PlayClock.Load().m_dwTickCount);
    EXPECT_EQ(300u, f.cap.m_PlayClock.Load().m_dwPlayTimer);
    EXPECT_EQ(L"SetPlayTimer() dwPlayTimer = 300, current player time = 1000", TakeTraceLines().at(0).text);
}
