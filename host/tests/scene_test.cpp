#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/options.h"
#include "host/player_timeline.h"
#include "host/scene.h"

TEST(Scene, TimeLineRepeatsEvery20Seconds) {
    const struct {
        uint32_t ms;
        SceneKind kind;
    } cases[] = {{0, SceneKind::Slides},           {4999, SceneKind::Slides},      {5000, SceneKind::ScrollingDocument},
                 {10000, SceneKind::MovingWindow}, {14000, SceneKind::Photo},      {17000, SceneKind::Typing},
                 {19999, SceneKind::Typing},       {20000, SceneKind::Slides},     {45000, SceneKind::ScrollingDocument}};
    for (const auto& c : cases) EXPECT_EQ(c.kind, SceneAt(c.ms).kind) << c.ms;
    EXPECT_EQ(90, SceneAt(6000).scrollPixels);
    EXPECT_EQ(2, SceneAt(20000).slide);  // the second loop shows the other two slides
}

TEST(Scene, TimeCodeRoundTripsThroughAnImage) {
    // Paint the stripes as the host does (white framing stripes, white = 1) into a top-down image.
    const int w = kTimeCodeWidth + 10, h = 4, stride = w * 3;
    for (uint32_t ms : {0u, 100u, 5300u, 123400u, 1638300u}) {
        std::vector<uint8_t> img(static_cast<size_t>(stride) * h, 0);
        uint32_t v = TimeCodeValue(ms);
        for (int i = 0; i < kTimeCodeBits + 2; ++i) {
            bool white = i == 0 || i == kTimeCodeBits + 1 || ((v >> (kTimeCodeBits - i)) & 1u);
            for (int y = 0; y < h; ++y)
                for (int x = 10 + i * kTimeCodeStripe; x < 10 + (i + 1) * kTimeCodeStripe; ++x)
                    for (int c = 0; c < 3; ++c) img[static_cast<size_t>(y) * stride + x * 3 + c] = white ? 250 : 5;
        }
        EXPECT_EQ(static_cast<int32_t>(v), ReadTimeCode(img.data(), w, h, stride, 2)) << ms;
    }
    std::vector<uint8_t> black(static_cast<size_t>(stride) * h, 0);
    EXPECT_EQ(-1, ReadTimeCode(black.data(), w, h, stride, 2));
    EXPECT_EQ(-1, ReadTimeCode(black.data(), w, h, stride, h));
}

TEST(HostOptions, ParsesAndRefuses) {
    HostOptions o;
    std::string err;
    ASSERT_TRUE(ParseHostOptions({L"--seconds", L"3", L"--fps", L"8", L"--size", L"320x240", L"--out", L"a.264"}, o, err));
    EXPECT_EQ(3u, o.seconds);
    EXPECT_EQ(8u, o.fps);
    EXPECT_EQ(320, o.width);
    EXPECT_EQ(240, o.height);
    EXPECT_EQ(L"a.264", o.out);
    ASSERT_TRUE(ParseHostOptions({L"--pause-at", L"1000", L"--pause-for", L"3000", L"--seek-at", L"2000", L"--seek-by", L"-3000",
                                  L"--report-every", L"500", L"--report-jitter", L"200", L"--poll-every", L"1",
                                  L"--window-action", L"cover", L"--action-at", L"700", L"--action-for", L"900"},
                                 o, err));
    EXPECT_EQ(1000u, o.script.pauseAt);
    EXPECT_EQ(3000u, o.script.pauseFor);
    EXPECT_EQ(2000u, o.script.seekAt);
    EXPECT_EQ(-3000, o.script.seekBy);
    EXPECT_EQ(500u, o.script.reportEvery);
    EXPECT_EQ(200u, o.script.reportJitter);
    EXPECT_EQ(1u, o.pollEvery);
    EXPECT_EQ(L"cover", o.windowAction);
    EXPECT_EQ(700u, o.actionAt);
    EXPECT_EQ(900u, o.actionFor);
    EXPECT_FALSE(o.captureScreen);
    ASSERT_TRUE(ParseHostOptions({L"--size", L"1x1", L"--capture", L"screen", L"--twin-out", L"b.264"}, o, err));
    EXPECT_EQ(L"b.264", o.twinOut);
    EXPECT_EQ(1, o.width);
    EXPECT_EQ(1, o.height);
    EXPECT_TRUE(o.captureScreen);
    const std::vector<std::vector<std::wstring>> bad = {
        {L"--seconds"}, {L"--seconds", L"0"}, {L"--fps", L"x"}, {L"--size", L"0x10"}, {L"--size", L"640"}, {L"--bogus", L"1"},
        {L"--seek-by", L"-"}, {L"--seek-by", L"x5"}, {L"--pause-for", L"-5"}, {L"--window-action", L"shake"}, {L"--capture", L"desk"}};
    for (const auto& args : bad) {
        HostOptions p;
        EXPECT_FALSE(ParseHostOptions(args, p, err));
    }
}

TEST(PlayerTimeline, PauseHoldsAndSeekJumps) {
    struct Case {
        uint32_t pauseAt, pauseFor, seekAt;
        int32_t seekBy;
        uint32_t elapsed, position;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1234, 1234},                                     // plain playing
        {1000, 3000, 0, 0, 999, 999},      {1000, 3000, 0, 0, 2500, 1000},  // before and in the pause
        {1000, 3000, 0, 0, 4000, 1000},    {1000, 3000, 0, 0, 4500, 1500},  // its end and after it
        {0, 0, 2000, 5000, 1999, 1999},    {0, 0, 2000, 5000, 2000, 7000},  // seek forward
        {0, 0, 2000, -3000, 2100, 0},      {0, 0, 4000, -3000, 4100, 1100}, // seek back, never below 0
    };
    for (const Case& c : cases) {
        PlayerScript s;
        s.pauseAt = c.pauseAt, s.pauseFor = c.pauseFor, s.seekAt = c.seekAt, s.seekBy = c.seekBy;
        EXPECT_EQ(c.position, PlayerPosition(s, c.elapsed)) << c.elapsed;
    }
}

TEST(PlayerTimeline, ReportsFollowTheirInterval) {
    PlayerScript s;
    ReportSchedule every(s);
    for (uint32_t t = 0; t < 400; t += 40) EXPECT_TRUE(every.Due(t)) << t;  // 0: at every render
    s.reportEvery = 500;
    ReportSchedule late(s);
    std::vector<uint32_t> due;
    for (uint32_t t = 0; t <= 2000; t += 40)
        if (late.Due(t)) due.push_back(t);
    EXPECT_EQ((std::vector<uint32_t>{0, 520, 1040, 1560}), due);
    s.reportEvery = 40, s.reportJitter = 200;
    ReportSchedule jittered(s);
    uint32_t last = 0, shortest = 10000, longest = 0;
    for (uint32_t t = 0; t <= 20000; t += 40)
        if (jittered.Due(t)) {
            if (t) shortest = std::min(shortest, t - last), longest = std::max(longest, t - last);
            last = t;
        }
    EXPECT_EQ(40u, shortest);
    EXPECT_EQ(240u, longest);  // 40 + 200: renders fall on multiples of 40 ms
}

TEST(Scene, EverydayProgrammesChangeAtTheirOwnPace) {
    // The page and the video show the whole text; the editor types it at a person's pace, never
    // faster than a key every 150 ms, and starts over every minute.
    const int whole = static_cast<int>(TypingText().size());
    EXPECT_EQ(whole, SceneAt(0, Programme::Page).typedChars);
    EXPECT_EQ(whole, SceneAt(0, Programme::Video).typedChars);
    const struct {
        uint32_t ms;
        int atLeast, atMost;
    } typed[] = {{0, 0, 0}, {149, 0, 0}, {1000, 2, 6}, {10000, 25, 66}, {60000, 0, 0}, {61000, 2, 6}};
    for (const auto& c : typed) {
        const int n = SceneAt(c.ms, Programme::Editor).typedChars;
        EXPECT_LE(c.atLeast, n) << c.ms;
        EXPECT_GE(c.atMost, n) << c.ms;
    }
    for (uint32_t ms = 0; ms < 59000; ms += 40)
        EXPECT_LE(SceneAt(ms, Programme::Editor).typedChars, SceneAt(ms + 40, Programme::Editor).typedChars) << ms;
    // The cursor blinks every 500 ms; the pictures move on every 40 ms (video) or 100 ms (wall).
    const struct {
        Programme programme;
        uint32_t ms;
        bool cursor;
        uint32_t photoTime;
    } cases[] = {{Programme::Page, 0, true, 0},       {Programme::Page, 499, true, 0},
                 {Programme::Page, 500, false, 0},    {Programme::Editor, 1000, true, 0},
                 {Programme::Video, 79, true, 40},    {Programme::Video, 1500, false, 1480},
                 {Programme::Wall, 199, false, 100},  {Programme::Wall, 2050, false, 2000}};
    for (const auto& c : cases) {
        const Scene s = SceneAt(c.ms, c.programme);
        if (c.programme != Programme::Wall) {
            EXPECT_EQ(c.cursor, s.cursorShown) << c.ms;
        }
        EXPECT_EQ(c.photoTime, s.photoTime) << c.ms;
        EXPECT_EQ(c.programme == Programme::Video, s.picture) << c.ms;
        EXPECT_EQ(c.programme == Programme::Wall ? SceneKind::Wall : SceneKind::Page, s.kind) << c.ms;
    }
    EXPECT_EQ(3000u, SeekBarTime(3999));  // the seek bar's clock label moves once a second
}

TEST(HostOptions, NamesTheEverydayScenesAndCaptureOff) {
    for (const wchar_t* name : {L"page", L"editor", L"video", L"wall"}) {
        HostOptions o;
        std::string err;
        ASSERT_TRUE(ParseHostOptions({L"--scene", name}, o, err)) << err;
        EXPECT_EQ(name, o.scene);
        EXPECT_TRUE(o.capture);
    }
    HostOptions o;
    std::string err;
    ASSERT_TRUE(ParseHostOptions({L"--capture", L"off"}, o, err));
    EXPECT_FALSE(o.capture);
    EXPECT_FALSE(ParseHostOptions({L"--capture", L"no"}, o, err));
    ASSERT_TRUE(ParseHostOptions({L"--capture", L"screen"}, o, err));
    EXPECT_TRUE(o.capture && o.captureScreen);
    EXPECT_FALSE(ParseHostOptions({L"--scene", L"movie"}, o, err));
}
