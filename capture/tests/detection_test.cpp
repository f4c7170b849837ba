// Row scanners, row comparison, band search and band merge over synthetic frames.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "capture/band_merge.h"
#include "capture/band_search.h"
#include "capture/probe_order.h"
#include "capture/row_scan.h"

namespace {

// Byte-by-byte oracle: first and last differing pixel over the pixel bytes only.
int32_t OracleFirst(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t c) {
    for (int32_t x = 0; x < c; ++x)
        if (std::memcmp(&a[3 * x], &b[3 * x], 3) != 0) return x;
    return c;
}
int32_t OracleLast(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t c) {
    for (int32_t x = c - 1; x >= 0; --x)
        if (std::memcmp(&a[3 * x], &b[3 * x], 3) != 0) return x;
    return 0;
}

}  // namespace

TEST(RowScanners, AgreeWithOracleOnRandomLinesOfEdgeWidths) {
    std::mt19937 rng(7);
    for (int32_t c : {1, 2, 3, 4, 5, 15, 16, 17, 31, 33, 640, 1921}) {
        for (int trial = 0; trial < 200; ++trial) {
            const int32_t stride = ((c * 24 + 31) / 32) * 4;
            std::vector<uint8_t> a(stride), b;
            for (auto& v : a) v = static_cast<uint8_t>(rng());
            b = a;
            // 0, 1 or 2 changed bytes, any of the three bytes of a pixel; padding bytes always differ.
            const int changes = trial % 3;
            for (int k = 0; k < changes; ++k) b[rng() % (3 * c)] ^= static_cast<uint8_t>(1 + rng() % 255);
            for (int32_t i = 3 * c; i < stride; ++i) b[i] = static_cast<uint8_t>(~a[i]);
            ASSERT_EQ(OracleFirst(a, b, c), FindFirstDiff(a.data(), b.data(), c)) << "c " << c;
            ASSERT_EQ(OracleLast(a, b, c), FindLastDiff(a.data() + 3 * c, b.data() + 3 * c, c)) << "c " << c;
        }
    }
}

TEST(RowScanners, EdgeCases) {
    const uint8_t a[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t b[6] = {1, 2, 3, 4, 5, 7};  // third byte of pixel 1
    EXPECT_EQ(0, FindFirstDiff(a, b, 0));
    EXPECT_EQ(0, FindFirstDiff(a, b, -3));
    EXPECT_EQ(0, FindLastDiff(a, b, 0));
    EXPECT_EQ(1, FindFirstDiff(a, b, 2));
    EXPECT_EQ(1, FindLastDiff(a + 6, b + 6, 2));
    EXPECT_EQ(1, FindFirstDiff(a, b, 1)) << "pixel 0 alone is equal";
    EXPECT_EQ(0, FindLastDiff(a + 6, a + 6, 2)) << "no difference gives 0";
}

namespace {

// A window of synthetic pixels: `screen` is what the window shows now, `frame` the reference.
// Both are whole bottom-up frames; ProbeRow copies a row of screen into the row buffer, as a
// one-line grab would, and compares it with the reference. Probed rows are recorded.
struct FakeWindow : IRowProbe {
    FrameGeometry g;
    std::vector<uint8_t> screen, frame, line;
    std::vector<int32_t> order;
    int32_t cursor = 0;
    std::vector<int32_t> probed;

    FakeWindow(int32_t w, int32_t h) : g{w, h, Stride24(w)} {
        screen.assign(static_cast<size_t>(g.stride) * h, 0x40);
        frame = screen;
        line.assign(g.stride, 0);
        order.resize(h);
        BuildProbeOrder(order.data(), h);
    }
    uint8_t* Pixel(std::vector<uint8_t>& img, int32_t x, int32_t row) {
        return &img[static_cast<size_t>(g.height - 1 - row) * g.stride + 3 * x];
    }
    // Changes columns [x0, x1] of window row `row` on screen.
    void Change(int32_t row, int32_t x0, int32_t x1) {
        for (int32_t x = x0; x <= x1; ++x) Pixel(screen, x, row)[1] ^= 0x5A;
    }
    int32_t NextSearchRow() override { return NextProbeRow(order.data(), g.height, cursor); }
    int ProbeRow(int32_t row, int32_t& l, int32_t& r) override {
        probed.push_back(row);
        std::memcpy(line.data(), &screen[static_cast<size_t>(g.height - 1 - row) * g.stride], g.stride);
        return CompareFrameRow(g, frame.data(), line.data(), row, l, r);
    }
    // Points the cursor so that the next search probe is `row`.
    void AimAt(int32_t row) {
        for (int32_t k = 0; k < g.height; ++k)
            if (order[k] == row) cursor = (k + g.height - 1) % g.height;
    }
};

bool SameRect(const BandRect& a, const BandRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(CompareFrameRow, ColumnsOnlyOnChangeAndPaddingIgnored) {
    FakeWindow win(5, 4);  // stride 16: one padding byte per line
    int32_t l = -7, r = -7, lp = 0, rp = 0;
    std::memcpy(win.line.data(), win.Pixel(win.frame, 0, 2), win.g.stride);
    win.line[15] ^= 0xFF;  // padding only
    EXPECT_EQ(0, CompareFrameRow(win.g, win.frame.data(), win.line.data(), 2, l, r));
    EXPECT_EQ(-7, l);
    EXPECT_EQ(-7, r);
    win.line[3 * 4 + 2] ^= 1;  // last column, red byte
    win.line[3 * 1] ^= 1;      // column 1, blue byte
    EXPECT_EQ(1, CompareFrameRow(win.g, win.frame.data(), win.line.data(), 2, lp, rp));
    EXPECT_EQ(1, lp);
    EXPECT_EQ(4, rp);
    // The same line against another row of the frame: frame rows are bottom-up.
    win.Pixel(win.frame, 1, 0)[0] ^= 1;
    win.Pixel(win.frame, 4, 0)[2] ^= 1;
    EXPECT_EQ(0, CompareFrameRow(win.g, win.frame.data(), win.line.data(), 0, l, r));
}

TEST(FindChangedBand, WorkedExample) {
    FakeWindow win(640, 100);
    win.Change(40, 30, 50);
    win.Change(30, 10, 60);
    win.Change(10, 35, 40);
    win.AimAt(40);
    BandRect band{-1, -1, -1, -1};
    ASSERT_EQ(1, FindChangedBand(win, 640, 100, band));
    EXPECT_TRUE(SameRect(BandRect{0, 0, 80, 61}, band)) << band.left << " " << band.top << " " << band.right << " "
                                                        << band.bottom;
    EXPECT_EQ((std::vector<int32_t>{40, 30, 20, 10, 51, 61}), win.probed);
}

TEST(FindChangedBand, GrowthTable) {
    // Window 200 x 100. Each case: changed rows (columns 50..60 unless given), the row hit by the
    // search, the band expected and the rows probed after the hit.
    struct Change {
        int32_t row, x0, x1;
    };
    const struct {
        const char* name;
        std::vector<Change> changes;
        int32_t hit;
        BandRect expect;
        std::vector<int32_t> probedAfterHit;
    } cases[] = {
        {"hit at row 5 clamps top without probing row 0", {{5, 50, 60}}, 5, {30, 0, 80, 26}, {16, 26}},
        {"hit at row 10 clamps too", {{10, 50, 60}}, 10, {30, 0, 80, 31}, {21, 31}},
        {"hit near the bottom sets bottom to the height", {{95, 50, 60}}, 95, {30, 75, 80, 100}, {85, 75}},
        {"miss, change, miss upward ends at the second miss and still widens",
         {{60, 50, 60}, {40, 5, 190}},
         60,
         {0, 30, 200, 81},
         {50, 40, 30, 71, 81}},
        {"a change after both misses downward is not reached", {{50, 50, 60}, {81, 0, 199}}, 50, {30, 30, 80, 71},
         {40, 30, 61, 71}},
        {"last column only", {{50, 199, 199}}, 50, {179, 30, 200, 71}, {40, 30, 61, 71}},
        {"full width", {{50, 0, 199}}, 50, {0, 30, 200, 71}, {40, 30, 61, 71}},
        {"tall change grows in steps of 10", {{20, 50, 60}, {30, 50, 60}, {40, 50, 60}, {51, 50, 60}, {61, 50, 60}},
         40, {30, 0, 80, 81}, {30, 20, 10, 51, 61, 71, 81}},
    };
    for (const auto& c : cases) {
        FakeWindow win(200, 100);
        for (const auto& ch : c.changes) win.Change(ch.row, ch.x0, ch.x1);
        win.AimAt(c.hit);
        BandRect band{};
        ASSERT_EQ(1, FindChangedBand(win, 200, 100, band)) << c.name;
        EXPECT_TRUE(SameRect(c.expect, band)) << c.name << ": " << band.left << " " << band.top << " " << band.right
                                              << " " << band.bottom;
        std::vector<int32_t> after(win.probed.begin() + 1, win.probed.end());
        EXPECT_EQ(c.probedAfterHit, after) << c.name;
    }
}

TEST(FindChangedBand, NarrowWindowClampsLeft) {
    FakeWindow win(15, 30);
    win.Change(12, 14, 14);
    win.AimAt(12);
    BandRect band{};
    ASSERT_EQ(1, FindChangedBand(win, 15, 30, band));
    EXPECT_EQ(0, band.left);
    EXPECT_EQ(15, band.right);
}

TEST(FindChangedBand, FiveQuietProbesLeaveTheBandAndAdvanceTheCursorFive) {
    FakeWindow win(64, 48);
    BandRect band{1, 2, 3, 4};
    EXPECT_EQ(0, FindChangedBand(win, 64, 48, band));
    EXPECT_TRUE(SameRect(BandRect{1, 2, 3, 4}, band));
    EXPECT_EQ(5u, win.probed.size());
    EXPECT_EQ(5, win.cursor);
}

TEST(FindChangedBand, SingleRowChangeIsFoundWithinOneSweep) {
    for (int32_t h : {1, 7, 48, 100, 1080}) {
        for (int32_t row : {0, h / 3, h - 1}) {
            FakeWindow win(32, h);
            win.Change(row, 3, 3);
            const int32_t sweep = (h + 4) / 5;
            int32_t steps = 0;
            BandRect band{};
            while (!FindChangedBand(win, 32, h, band) && steps < sweep + 1) ++steps;
            EXPECT_LT(steps, sweep) << "h " << h << " row " << row;
            EXPECT_LE(band.top, row);
            EXPECT_GT(band.bottom, row);
        }
    }
}

TEST(MergeBand, CopiesOnlyTheBandAndMakesItsRowsEqual) {
    const struct {
        int32_t w, h;
        BandRect band;
    } cases[] = {
        {17, 9, {0, 0, 17, 9}}, {17, 9, {3, 2, 4, 5}},  {17, 9, {5, 4, 9, 8}},
        {64, 20, {1, 0, 6, 1}}, {64, 20, {60, 19, 64, 20}}, {64, 20, {10, 5, 30, 5}},
    };
    std::mt19937 rng(3);
    for (const auto& c : cases) {
        FakeWindow win(c.w, c.h);
        for (auto& v : win.screen) v = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> before = win.frame;
        // The band as a grab of its own width would hold it.
        const int32_t bw = c.band.right - c.band.left, bs = Stride24(bw);
        std::vector<uint8_t> image(static_cast<size_t>(bs) * std::max(1, c.band.bottom - c.band.top), 0xEE);
        for (int32_t i = c.band.top; i < c.band.bottom; ++i)
            std::memcpy(&image[static_cast<size_t>(c.band.bottom - 1 - i) * bs], win.Pixel(win.screen, c.band.left, i),
                        3 * bw);
        MergeBand(win.g, win.frame.data(), image.data(), c.band);
        for (int32_t row = 0; row < c.h; ++row)
            for (int32_t x = 0; x < c.w; ++x) {
                const bool inside = row >= c.band.top && row < c.band.bottom && x >= c.band.left && x < c.band.right;
                const uint8_t* want = inside ? win.Pixel(win.screen, x, row)
                                             : &before[static_cast<size_t>(c.h - 1 - row) * win.g.stride + 3 * x];
                ASSERT_EQ(0, std::memcmp(want, win.Pixel(win.frame, x, row), 3))
                    << "w " << c.w << " row " << row << " x " << x;
            }
        // Padding of the frame's lines is never written.
        for (int32_t row = 0; row < c.h; ++row)
            for (int32_t i = 3 * c.w; i < win.g.stride; ++i)
                ASSERT_EQ(before[static_cast<size_t>(row) * win.g.stride + i],
                          win.frame[static_cast<size_t>(row) * win.g.stride + i]);
    }
}

TEST(MergeBand, StrideFollowsTheBandWidth) {
    EXPECT_EQ(4, Stride24(1));
    EXPECT_EQ(12, Stride24(4));
    EXPECT_EQ(16, Stride24(5));
    EXPECT_EQ(300, Stride24(100));
    EXPECT_EQ(304, Stride24(101));
}
