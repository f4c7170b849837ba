// The grabber on a real window: line layout, bottom-up order, band strides, the whole screen,
// a null destination and a failed header allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "capture/row_scan.h"
#include "capture/tests/capture_fixture_win.h"

namespace {
bool g_failArrayAllocations = false;
}  // namespace

// While g_failArrayAllocations is set, every nothrow array allocation fails (the grab's header
// block is its only one).
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (g_failArrayAllocations) return nullptr;
    return std::malloc(n ? n : 1);
}

namespace {

// Paints rows of distinct colours and a few single pixels, so that order and columns matter.
void PaintPattern(CTestWindow& w) {
    for (int y = 0; y < w.Height(); ++y)
        w.Fill({0, y, w.Width(), y + 1}, RGB(10 + 3 * y, 200 - y, (7 * y) & 0xFF));
    w.Pixel(0, 0, RGB(1, 2, 3));
    w.Pixel(w.Width() - 1, 0, RGB(4, 5, 6));
    w.Pixel(w.Width() - 1, w.Height() - 1, RGB(250, 251, 252));
    w.Show();
}

// Pixel bytes of model rows [top, bottom), columns [left, right), as bottom-up lines of the band's
// own stride; padding bytes set to `pad`.
std::vector<uint8_t> ExpectedBand(const CTestWindow& w, const RECT& r, uint8_t pad) {
    const int bw = r.right - r.left, bs = Stride24(bw);
    std::vector<uint8_t> out(static_cast<size_t>(bs) * (r.bottom - r.top), pad);
    for (int row = r.top; row < r.bottom; ++row) {
        const std::vector<uint8_t> line = w.Row(row);
        std::copy(line.begin() + 3 * r.left, line.begin() + 3 * r.right,
                  out.begin() + static_cast<size_t>(r.bottom - 1 - row) * bs);
    }
    return out;
}

// The grabbed band with its padding bytes overwritten, for comparison with ExpectedBand.
std::vector<uint8_t> PixelsOnly(std::vector<uint8_t> band, int bw, int h, uint8_t pad) {
    const int bs = Stride24(bw);
    for (int k = 0; k < h; ++k)
        for (int i = 3 * bw; i < bs; ++i) band[static_cast<size_t>(k) * bs + i] = pad;
    return band;
}

}  // namespace

TEST(Grabber, OneLineIsThatWindowRowWithTheFrameStride) {
    CCaptureOnWindow f(101, 40);
    PaintPattern(f.window);
    ASSERT_EQ(304, f.cap->m_nStride);
    for (int row : {0, 1, 17, 39}) {
        std::vector<uint8_t> buf(304 + 16, 0xCC);
        const RECT line = {0, row, 101, row + 1};
        EXPECT_EQ(1, f.cap->CaptureRect(&line, buf.data())) << row;
        EXPECT_EQ(ExpectedBand(f.window, line, 0), PixelsOnly({buf.begin(), buf.begin() + 304}, 101, 1, 0)) << row;
        for (size_t i = 304; i < buf.size(); ++i) ASSERT_EQ(0xCC, buf[i]) << "written past the line, row " << row;
    }
}

TEST(Grabber, BandLinesHaveTheStrideOfTheBandWidth) {
    CCaptureOnWindow f(64, 48);
    PaintPattern(f.window);
    const struct {
        RECT rect;
        int stride;
    } cases[] = {
        {{10, 5, 11, 9}, 4}, {{0, 0, 4, 3}, 12}, {{59, 40, 64, 48}, 16}, {{3, 20, 64, 21}, 184}, {{0, 0, 64, 48}, 192},
    };
    for (const auto& c : cases) {
        const int bw = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
        ASSERT_EQ(c.stride, Stride24(bw));
        std::vector<uint8_t> buf(static_cast<size_t>(c.stride) * h + 32, 0xCC);
        EXPECT_EQ(h, f.cap->CaptureRect(&c.rect, buf.data()));
        const std::vector<uint8_t> band(buf.begin(), buf.begin() + static_cast<size_t>(c.stride) * h);
        EXPECT_EQ(ExpectedBand(f.window, c.rect, 0), PixelsOnly(band, bw, h, 0)) << "width " << bw;
        for (size_t i = band.size(); i < buf.size(); ++i) ASSERT_EQ(0xCC, buf[i]) << "written past the band";
    }
}

TEST(Grabber, WholeWindowIsBottomUpWithTheTopRowLast) {
    CCaptureOnWindow f(33, 20);
    PaintPattern(f.window);
    std::vector<uint8_t> buf(static_cast<size_t>(f.cap->m_nStride) * 20);
    const RECT all = {0, 0, 33, 20};
    EXPECT_EQ(20, f.cap->CaptureRect(&all, buf.data()));
    EXPECT_EQ(ExpectedBand(f.window, all, 0), PixelsOnly(buf, 33, 20, 0));
    const uint8_t* top = &buf[static_cast<size_t>(19) * f.cap->m_nStride];
    EXPECT_EQ(3, top[0]);  // pixel (0, 0) is RGB(1, 2, 3): blue first
    EXPECT_EQ(2, top[1]);
    EXPECT_EQ(1, top[2]);
    EXPECT_EQ(252, buf[3 * 32]);  // pixel (32, 19), the bottom row, opens the buffer
}

TEST(Grabber, NullWindowGrabsTheScreenInScreenCoordinates) {
    // Near the bottom-right corner of the screen, away from the windows of other test programs,
    // which open at the origin.
    CTempFolder folder;
    const int x = GetSystemMetrics(SM_CXSCREEN) - 120, y = GetSystemMetrics(SM_CYSCREEN) - 80;
    CTestWindow w(x, y, 80, 60);
    PaintPattern(w);
    CScreenCapture cap(nullptr, folder.File(L"out.264").c_str());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), cap.m_nWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), cap.m_nHeight);
    const RECT onScreen = {x, y, x + 80, y + 60};
    std::vector<uint8_t> buf(static_cast<size_t>(Stride24(80)) * 60);
    EXPECT_EQ(60, cap.CaptureRect(&onScreen, buf.data()));
    EXPECT_EQ(ExpectedBand(w, {0, 0, 80, 60}, 0), PixelsOnly(buf, 80, 60, 0));
    cap.ReleaseResources();
}

TEST(Grabber, NullDestinationReadsNothingAndRecordsNoError) {
    CCaptureOnWindow f(32, 16);
    const RECT all = {0, 0, 32, 16};
    EXPECT_EQ(0, f.cap->CaptureRect(&all, nullptr));
    EXPECT_EQ(0u, f.cap->m_dwError);
    EXPECT_TRUE(TakeTraceLines().empty());
}

TEST(Grabber, FailedHeaderAllocationKeepsTheFirstErrorAndTracesEachTime) {
    for (uint32_t earlier : {0u, 4u}) {
        CCaptureOnWindow f(32, 16);
        f.cap->m_dwError = earlier;
        std::vector<uint8_t> buf(static_cast<size_t>(f.cap->m_nStride) * 16, 0xCC);
        const RECT all = {0, 0, 32, 16};
        g_failArrayAllocations = true;
        const int r1 = f.cap->CaptureRect(&all, buf.data());
        const int r2 = f.cap->CaptureRect(&all, buf.data());
        g_failArrayAllocations = false;
        EXPECT_EQ(0, r1);
        EXPECT_EQ(0, r2);
        EXPECT_EQ(earlier ? earlier : 10u, f.cap->m_dwError.load());
        const auto errors = TracesStartingWith(TakeTraceLines(), TRACE_ERROR, L"");
        EXPECT_EQ((std::vector<std::wstring>{L"m_dwError = VELKOR_ERROR_MEMORY;", L"m_dwError = VELKOR_ERROR_MEMORY;"}),
                  errors);
        for (uint8_t v : buf) ASSERT_EQ(0xCC, v) << "destination touched";
        // Every graphics object was released: the next grab works.
        EXPECT_EQ(16, f.cap->CaptureRect(&all, buf.data()));
    }
}

TEST(Grabber, OverlappingWindowDoesNotChangeTheCapturedWindow) {
    CCaptureOnWindow f(64, 48);
    f.window.Fill({0, 0, 64, 48}, RGB(200, 0, 0));
    f.window.Show();
    CTestWindow cover(0, 0, 64, 48);
    cover.Fill({0, 0, 64, 48}, RGB(0, 0, 200));
    cover.Show();
    std::vector<uint8_t> buf(static_cast<size_t>(f.cap->m_nStride) * 48);
    const RECT all = {0, 0, 64, 48};
    f.cap->CaptureRect(&all, buf.data());
    EXPECT_EQ(ExpectedBand(f.window, all, 0), PixelsOnly(buf, 64, 48, 0));
}

TEST(Grabber, DestroyedWindowReadsNothing) {
    CTempFolder folder;
    CTestWindow* w = new CTestWindow(0, 0, 48, 32);
    CScreenCapture cap(w->Handle(), folder.File(L"out.264").c_str());
    delete w;  // the window is gone; the instance keeps its handle
    std::vector<uint8_t> buf(static_cast<size_t>(cap.m_nStride) * 32, 0xCC);
    const RECT all = {0, 0, 48, 32};
    EXPECT_EQ(0, cap.CaptureRect(&all, buf.data()));
    for (uint8_t v : buf) ASSERT_EQ(0xCC, v);
    EXPECT_EQ(0u, cap.m_dwError.load());
    cap.CaptureFrame(100);  // a whole step on the dead window does not fail either
    cap.CaptureFrame(300);
    cap.ReleaseResources();
}

TEST(Grabber, WhatTheWindowNoLongerCoversReadsBlackNotAnEarlierGrab) {
    // The grab keeps its surface from grab to grab; after the window shrinks, the columns and rows
    // beyond its new size are not delivered and must read black, as they did before the first grab.
    CCaptureOnWindow f(64, 48);
    PaintPattern(f.window);
    const RECT all = {0, 0, 64, 48};
    std::vector<uint8_t> buf(static_cast<size_t>(f.cap->m_nStride) * 48);
    ASSERT_EQ(48, f.cap->CaptureRect(&all, buf.data()));
    ASSERT_EQ(ExpectedBand(f.window, all, 0), PixelsOnly(buf, 64, 48, 0));
    ASSERT_TRUE(SetWindowPos(f.window.Handle(), nullptr, 0, 0, 32, 24, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    CTestWindow::Pump();
    f.cap->CaptureRect(&all, buf.data());
    for (int row = 0; row < 48; ++row)
        for (int x = 0; x < 64; ++x) {
            if (row < 24 && x < 32) continue;
            const uint8_t* p = &buf[static_cast<size_t>(47 - row) * f.cap->m_nStride + 3 * x];
            ASSERT_EQ(0, p[0] | p[1] | p[2]) << "pixel " << x << "," << row << " beyond the window";
        }
}
