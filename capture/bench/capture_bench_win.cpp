// Bench of the capture step on a 1920 x 1080 window: one full-window grab, a quiet step (nothing
// changed), a step that finds a 40-row band, the change part alone for several band heights, and
// the whole-window grab of a key-frame step.
// Prints medians and ratios; asserts nothing.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"
#include "instance/screen_capture_win.h"

namespace {

const int kW = 1920, kH = 1080;

double NowMs() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(freq.QuadPart);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Truncate(HANDLE h) {
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
}

// Paints a screen-like picture: flat panels and a grid of small "text" blocks.
void PaintDesktop(CTestWindow& w) {
    w.Fill({0, 0, kW, kH}, RGB(240, 240, 240));
    w.Fill({0, 0, kW, 40}, RGB(40, 60, 90));
    w.Fill({0, 40, 300, kH}, RGB(225, 228, 232));
    for (int y = 60; y < kH - 20; y += 18)
        for (int x = 320; x < kW - 40; x += 9 + (x / 7) % 5) w.Fill({x, y, x + 6, y + 11}, RGB(30, 30, 30));
    w.Show();
}

// Changes rows [top, top + height) of the content column to a colour no earlier round used.
void PaintBand(CTestWindow& w, int top, int height, int round) {
    w.Fill({320, top, kW - 40, top + height}, RGB(100 + round % 150, 7 * (round / 150) % 256, 90));
    w.Show();
}

}  // namespace

int main() {
    CTempFolder folder;
    CTestWindow window(0, 0, kW, kH);
    PaintDesktop(window);
    std::unique_ptr<CScreenCapture> cap(new CScreenCapture(window.Handle(), folder.File(L"out.264").c_str()));
    if (cap->m_nWidth != kW || cap->m_nHeight != kH || !cap->m_pFrame) {
        std::printf("capture bench: window of %dx%d, not %dx%d (is the screen large enough?)\n", cap->m_nWidth,
                    cap->m_nHeight, kW, kH);
        return 1;
    }
    cap->m_dwFPS = 1000;  // no record is dropped by the frame-rate rule while steps are 1 ms apart
    HANDLE spool = cap->m_hSpoolFile[0];

    // One full-window grab.
    std::vector<double> full;
    const RECT all = {0, 0, kW, kH};
    for (int i = 0; i < 30; ++i) {
        const double t0 = NowMs();
        cap->CaptureRect(&all, cap->m_pFrame);
        full.push_back(NowMs() - t0);
    }

    // One one-row grab, the unit of every probe.
    std::vector<double> row;
    for (int i = 0; i < 300; ++i) {
        const RECT line = {0, i % kH, kW, i % kH + 1};
        const double t0 = NowMs();
        cap->CaptureRect(&line, cap->m_pRowBuffer);
        row.push_back(NowMs() - t0);
    }

    // Capture steps 1 ms of play time apart (no key-frame boundary within the run).
    uint32_t t = 0;
    cap->CaptureFrame(t);
    Truncate(spool);
    std::vector<double> quiet;
    for (int i = 0; i < 300; ++i) {
        const double t0 = NowMs();
        cap->CaptureFrame(++t);
        quiet.push_back(NowMs() - t0);
    }

    // Steps that find a freshly changed 40-row band (steps before the band is found are quiet).
    std::vector<double> bandStep;
    for (int round = 0; round < 40; ++round) {
        PaintBand(window, 100 + (round * 211) % 900, 40, round);
        for (int tries = 0; tries < kH; ++tries) {
            const uint32_t written = cap->m_dwTotalWrite;
            const double t0 = NowMs();
            cap->CaptureFrame(++t);
            const double ms = NowMs() - t0;
            if (cap->m_dwTotalWrite != written) {
                bandStep.push_back(ms);
                break;
            }
        }
        Truncate(spool);
    }

    // The record of a step alone: header and whole frame appended to the spool file.
    std::vector<double> record;
    for (int i = 0; i < 20; ++i) {
        const double t0 = NowMs();
        cap->WriteFrameRecord(spool, t, 1, 1, 0, 0, kW, kH);
        record.push_back(NowMs() - t0);
        Truncate(spool);
    }

    // The change part of a step alone (the search probes that find the change, the whole-window
    // grab and the comparison with the reference), by height of the changed band.
    const int heights[] = {10, 40, 160, 640};
    double bandOnly[4];
    for (int k = 0; k < 4; ++k) {
        std::vector<double> v;
        for (int round = 0; round < 20; ++round) {
            PaintBand(window, 60 + (round * 37) % (kH - 80 - heights[k]), heights[k], 40 + 20 * k + round);
            for (int tries = 0; tries < kH; ++tries) {
                RECT rc = {0, 0, 0, 0};
                const double t0 = NowMs();
                if (cap->SearchForChange() && cap->GrabChangedRect(&rc)) {
                    v.push_back(NowMs() - t0);
                    break;
                }
            }
        }
        bandOnly[k] = Median(v);
    }

    // A key-frame step on a still window: the whole-window grab and comparison that bound how late
    // a change no probe has reached gets into the reference, once a second.
    std::vector<double> key;
    for (int i = 0; i < 20; ++i) {
        RECT rc = {0, 0, 0, 0};
        const double t0 = NowMs();
        cap->GrabChangedRect(&rc);
        key.push_back(NowMs() - t0);
    }
    const double f = Median(full), q = Median(quiet), b = Median(bandStep), r = Median(record);
    std::printf("capture bench, %dx%d window under Wine (medians)\n", kW, kH);
    std::printf("  full-window grab          %8.3f ms   (%zu grabs)\n", f, full.size());
    std::printf("  one-row grab              %8.3f ms   (%zu grabs)\n", Median(row), row.size());
    std::printf("  quiet step (5 probes)     %8.3f ms   (%zu steps)   quiet / full = 1/%.1f\n", q, quiet.size(), f / q);
    std::printf("  step with a 40-row band   %8.3f ms   (%zu steps)   band step / full = %.3f\n", b, bandStep.size(),
                b / f);
    std::printf("    of which the record     %8.3f ms   (36-byte header + %d-byte frame appended)\n", r,
                cap->m_nStride * kH);
    std::printf("  change part alone (probes, whole grab, comparison) by band height:\n");
    for (int k = 0; k < 4; ++k)
        std::printf("    %4d rows               %8.3f ms   / full = %.3f\n", heights[k], bandOnly[k], bandOnly[k] / f);
    std::printf("  key-frame grab, still     %8.3f ms   = %.1f ms of CPU per second of capture\n", Median(key),
                Median(key));
    cap->ReleaseResources();
    return 0;
}
