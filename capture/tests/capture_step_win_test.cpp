// The capture step and the capture thread on a real window whose pixels change between steps:
// the first whole-window key frame, quiet steps, bands found and merged, the key-frame schedule,
// the spool switch with a busy converter, declined steps, and the thread's wait loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "capture/tests/capture_fixture_win.h"
#include "spool/spool_record.h"

namespace {

const int kW = 160, kH = 120;  // 480 bytes a line: no padding, so frames compare whole
const uint32_t kFrameBytes = 480u * 120u;

struct Record {
    SpoolFrameHeader header;
    std::vector<uint8_t> frame;
};

// The raw records of the file behind h, parsed from its bytes; the position is kept.
std::vector<Record> Records(HANDLE h) {
    LARGE_INTEGER zero = {}, pos = {};
    SetFilePointerEx(h, zero, &pos, FILE_CURRENT);
    std::vector<uint8_t> bytes(GetFileSize(h, nullptr));
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    SetFilePointerEx(h, pos, nullptr, FILE_BEGIN);
    std::vector<Record> out;
    for (size_t at = 0; at + kSpoolHeaderSize <= got;) {
        Record r;
        r.header = DecodeSpoolHeader(&bytes[at]);
        at += kSpoolHeaderSize;
        r.frame.assign(bytes.begin() + at, bytes.begin() + at + r.header.dwDataSize);
        at += r.header.dwDataSize;
        out.push_back(r);
    }
    return out;
}

struct CStepFixture : CCaptureOnWindow {
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CStepFixture() : CCaptureOnWindow(kW, kH) {
        cap->m_hFileReadyEvent = ready;
        for (int y = 0; y < kH; y += 8) window.Fill({0, y, kW, y + 8}, RGB(20 + y, 90, 200 - y));
        window.Show();
    }
    ~CStepFixture() { CloseHandle(ready); }
    std::vector<Record> File(int index) const { return Records(cap->m_hSpoolFile[index - 1]); }
    std::vector<uint8_t> Reference() const { return {cap->m_pFrame, cap->m_pFrame + kFrameBytes}; }
    // Steps at t, t + dt, ... until a step writes a record into file 1 (at most `limit` steps);
    // returns the number of steps made.
    int StepUntilRecord(uint32_t& t, uint32_t dt, int limit) {
        const size_t before = File(1).size();
        for (int i = 1; i <= limit; ++i) {
            cap->CaptureFrame(t += dt);
            if (File(1).size() != before) return i;
        }
        return limit + 1;
    }
};

bool Signalled(HANDLE e) { return WaitForSingleObject(e, 0) == WAIT_OBJECT_0; }

}  // namespace

TEST(CaptureStep, FirstStepIsAWholeWindowKeyFrameInFile1) {
    CStepFixture f;
    f.cap->CaptureFrame(5000);
    EXPECT_EQ(1, f.cap->m_bCaptureStarted);
    EXPECT_EQ(5000u, f.cap->m_dwCaptureStart);
    EXPECT_EQ(0, f.cap->m_bSwitchPending);
    EXPECT_EQ(f.window.Image(), f.Reference());
    const auto records = f.File(1);
    ASSERT_EQ(1u, records.size());
    const SpoolFrameHeader& h = records[0].header;
    EXPECT_EQ(5000u, h.dwTimeStamp);
    EXPECT_EQ(1, h.bKeyFrame);
    EXPECT_EQ(0, h.left);
    EXPECT_EQ(0, h.top);
    EXPECT_EQ(kW, h.right);
    EXPECT_EQ(kH, h.bottom);
    EXPECT_EQ(f.window.Image(), records[0].frame);
    EXPECT_TRUE(f.File(2).empty());
    EXPECT_EQ(1, f.cap->m_nWriteFileIndex.load());
}

TEST(CaptureStep, QuietStepsWriteNothingAndProbeFiveRowsEach) {
    CStepFixture f;
    uint32_t t = 0;
    f.cap->CaptureFrame(t);
    for (int i = 1; i <= 6; ++i) {  // up to 900 ms: no key-frame boundary
        f.cap->CaptureFrame(t += 150);
        EXPECT_EQ(5 * i, f.cap->m_nProbeCursor);
    }
    EXPECT_EQ(1u, f.File(1).size());
    EXPECT_EQ(1u, f.cap->m_dwTotalWrite);
}

TEST(CaptureStep, ChangedRowsAreFoundWithinOneSweepAndMerged) {
    // Each case changes the window after the first step; the change is found within
    // ceil(height / 5) steps, stays out of the reference until then, and the record's rectangle is
    // exactly the changed area.
    const struct {
        const char* name;
        RECT change;
    } cases[] = {
        {"one row, a few columns", {30, 77, 41, 78}},
        {"top row", {0, 0, 5, 1}},
        {"bottom row, last column", {kW - 1, kH - 1, kW, kH}},
        {"a band of 40 rows", {10, 40, 150, 80}},
        {"full width, 3 rows", {0, 100, kW, 103}},
    };
    for (const auto& c : cases) {
        CStepFixture f;
        uint32_t t = 1000;
        f.cap->CaptureFrame(t);
        const std::vector<uint8_t> before = f.Reference();
        f.window.Fill(c.change, RGB(255, 255, 0));
        f.window.Show();
        const int steps = f.StepUntilRecord(t, 10, (kH + 4) / 5);
        ASSERT_LE(steps, (kH + 4) / 5) << c.name;
        const Record r = f.File(1).back();
        EXPECT_EQ(0, r.header.bKeyFrame) << c.name;
        EXPECT_EQ(c.change.left, r.header.left) << c.name;
        EXPECT_EQ(c.change.top, r.header.top) << c.name;
        EXPECT_EQ(c.change.right, r.header.right) << c.name;
        EXPECT_EQ(c.change.bottom, r.header.bottom) << c.name;
        EXPECT_EQ(f.window.Image(), f.Reference()) << c.name;
        EXPECT_EQ(f.window.Image(), r.frame) << "the record carries the merged frame: " << c.name;
        EXPECT_NE(before, r.frame) << c.name;
        // The merged rows compare equal again: the following sweep finds nothing.
        EXPECT_EQ((kH + 4) / 5 + 1, f.StepUntilRecord(t, 10, (kH + 4) / 5)) << c.name;
    }
}

TEST(CaptureStep, ChangesFarApartGoInOneRecord) {
    // Rows far apart in other columns, with unchanged rows between them, as a scrolled page's
    // paragraphs are: the first probe that finds either brings both.
    CStepFixture f;
    uint32_t t = 1000;
    f.cap->CaptureFrame(t);
    f.window.Fill({100, 10, 110, 11}, RGB(1, 1, 1));
    f.window.Fill({5, 110, 20, 112}, RGB(2, 2, 2));
    f.window.Show();
    ASSERT_LE(f.StepUntilRecord(t, 10, (kH + 4) / 5), (kH + 4) / 5);
    const SpoolFrameHeader h = f.File(1).back().header;
    EXPECT_EQ(5, h.left);
    EXPECT_EQ(10, h.top);
    EXPECT_EQ(110, h.right);
    EXPECT_EQ(112, h.bottom);
    EXPECT_EQ(f.window.Image(), f.Reference());
}

TEST(CaptureStep, AKeyFrameStepBringsAChangeNoProbeHasReached) {
    CStepFixture f;
    f.cap->CaptureFrame(0);
    f.cap->m_bConverterIdle = 0;  // no switch in the way
    // One row that the probe order reaches last in its sweep; the steps before the boundary probe
    // far fewer rows than the height.
    const int32_t row = f.cap->m_pProbeOrder[0];
    f.window.Fill({40, row, 41, row + 1}, RGB(250, 1, 1));
    f.window.Show();
    for (uint32_t e = 150; e <= 900; e += 150) f.cap->CaptureFrame(e);
    ASSERT_EQ(1u, f.File(1).size()) << "no probe found the row before the boundary";
    f.cap->CaptureFrame(1000);
    const Record r = f.File(1).back();
    EXPECT_EQ(1, r.header.bKeyFrame);
    EXPECT_EQ(40, r.header.left);
    EXPECT_EQ(row, r.header.top);
    EXPECT_EQ(41, r.header.right);
    EXPECT_EQ(row + 1, r.header.bottom);
    EXPECT_EQ(f.window.Image(), r.frame);
}

TEST(CaptureStep, ADroppedRecordsRectangleReachesTheNextRecordAcrossASwitch) {
    CStepFixture f;
    f.cap->CaptureFrame(0);
    f.cap->CaptureFrame(1010);  // key frame; switch to file 2 (the converter is idle at first)
    f.cap->CaptureFrame(2010);  // key frame into file 2; switch pending, the converter busy
    ASSERT_EQ(1, f.cap->m_bSwitchPending);
    f.window.Fill({100, 20, 120, 30}, RGB(3, 200, 3));
    f.window.Show();
    const uint32_t written = f.cap->m_dwTotalWrite;
    f.cap->m_dwTotalWrite = 100;  // far ahead of the frame rate: the changed record is dropped
    f.cap->CaptureFrame(2100);
    EXPECT_EQ(1u, f.File(2).size());
    f.cap->m_bConverterIdle = 1;
    f.cap->CaptureFrame(2200);  // quiet: switches to file 1 and writes nothing
    ASSERT_EQ(1, f.cap->m_nWriteFileIndex.load());
    f.cap->m_dwTotalWrite = written;
    f.window.Fill({10, 90, 12, 95}, RGB(3, 3, 200));
    f.window.Show();
    uint32_t t = 2200;
    ASSERT_LE(f.StepUntilRecord(t, 10, (kH + 4) / 5), (kH + 4) / 5);
    const Record r = f.File(1).back();
    EXPECT_EQ(10, r.header.left);
    EXPECT_EQ(20, r.header.top);
    EXPECT_EQ(120, r.header.right);
    EXPECT_EQ(95, r.header.bottom);
    EXPECT_EQ(f.window.Image(), r.frame);
}

TEST(CaptureStep, AStepWhoseRecordRunsAheadGrabsNothingAndTheNextRecordHoldsItsChange) {
    CStepFixture f;
    f.cap->CaptureFrame(0);
    const std::vector<uint8_t> before = f.Reference();
    const int32_t cursor = f.cap->m_nProbeCursor;
    f.window.Fill({0, 0, kW, kH}, RGB(9, 9, 9));  // every row changed: any probe would find it
    f.window.Show();
    const uint32_t written = f.cap->m_dwTotalWrite;
    f.cap->m_dwTotalWrite = 100;  // far ahead of the frame rate: the record would be dropped
    TakeTraceLines();
    f.cap->CaptureFrame(100);
    EXPECT_EQ(before, f.Reference()) << "nothing grabbed";
    EXPECT_EQ(cursor, f.cap->m_nProbeCursor) << "nothing probed";
    EXPECT_EQ(1u, f.File(1).size());
    EXPECT_EQ(1u, TracesStartingWith(TakeTraceLines(), TRACE_WARNING, L"IsExceedFrame = TRUE").size());
    f.cap->m_dwTotalWrite = written;
    f.cap->CaptureFrame(200);
    const std::vector<Record> records = f.File(1);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(f.window.Image(), records[1].frame);
    EXPECT_EQ(0, records[1].header.left);
    EXPECT_EQ(0, records[1].header.top);
    EXPECT_EQ(kW, records[1].header.right);
    EXPECT_EQ(kH, records[1].header.bottom);
}

TEST(CaptureStep, AKeyFrameStepGrabsEvenWhenTheWriterRunsAhead) {
    CStepFixture f;
    f.cap->CaptureFrame(0);
    f.window.Fill({30, 40, 90, 70}, RGB(250, 5, 5));
    f.window.Show();
    f.cap->m_dwTotalWrite = 100;  // far ahead of the frame rate: only a key frame is written
    f.cap->CaptureFrame(1000);
    const std::vector<Record> records = f.File(1);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(1, records[1].header.bKeyFrame);
    EXPECT_EQ(f.window.Image(), records[1].frame);
    EXPECT_EQ(f.window.Image(), f.Reference());
}

TEST(CaptureStep, TheLastStepIsAWholeWindowKeyFrameAtTheStopTime) {
    const struct {
        const char* name;
        bool started;
    } cases[] = {{"after steps", true}, {"before the first step", false}};
    for (const auto& c : cases) {
        CStepFixture f;
        if (c.started) {
            f.cap->CaptureFrame(0);
            f.cap->CaptureFrame(150);
        }
        const int32_t row = f.cap->m_pProbeOrder[0];
        f.window.Fill({0, row, 3, row + 1}, RGB(1, 250, 250));
        f.window.Show();
        f.cap->CaptureLastFrame(2950);
        const auto file = f.File(1);
        ASSERT_EQ(c.started ? 2u : 1u, file.size()) << c.name;
        EXPECT_EQ(2950u, file.back().header.dwTimeStamp) << c.name;
        EXPECT_EQ(1, file.back().header.bKeyFrame) << c.name;
        EXPECT_EQ(f.window.Image(), file.back().frame) << c.name;
        EXPECT_EQ(1, f.cap->m_nWriteFileIndex.load()) << "no switch: " << c.name;
    }
}

TEST(CaptureStep, AFileHandedOverHoldsOnlyItsOwnFilling) {
    // The converter leaves a file it has read rewound but whole; the filling that follows is cut
    // at its end when it is handed over, at a switch or at the stop.
    for (bool atStop : {false, true}) {
        CStepFixture f;
        HANDLE h = f.cap->m_hSpoolFile[0];
        const std::vector<uint8_t> stale(3 * (36 + kFrameBytes), 0xAB);
        DWORD written = 0;
        WriteFile(h, stale.data(), static_cast<DWORD>(stale.size()), &written, nullptr);
        SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        f.cap->CaptureFrame(0);
        if (atStop)
            f.cap->CaptureLastFrame(500);
        else
            f.cap->CaptureFrame(1010);  // key frame; the converter is idle: switch to file 2
        EXPECT_EQ(atStop ? 1 : 2, f.cap->m_nWriteFileIndex.load());
        ASSERT_EQ(2 * (36 + kFrameBytes), GetFileSize(h, nullptr)) << "at stop: " << atStop;
        const auto file = f.File(1);
        ASSERT_EQ(2u, file.size());
        EXPECT_EQ(atStop ? 500u : 1010u, file[1].header.dwTimeStamp);
    }
}

TEST(CaptureStep, KeyFrameScheduleAndSwitchWithABusyConverter) {
    CStepFixture f;
    const uint32_t start = 20000;
    f.cap->CaptureFrame(start);
    for (uint32_t e = 150; e <= 900; e += 150) f.cap->CaptureFrame(start + e);
    EXPECT_EQ(0, f.cap->m_bSwitchPending);
    EXPECT_EQ(1u, f.File(1).size()) << "quiet non-key steps write nothing";
    TakeTraceLines();

    // 40 ms after the first boundary: key frame, counted at the boundary, switch in the same step.
    f.cap->CaptureFrame(start + 1040);
    EXPECT_EQ(1000u, f.cap->m_dwLastKeyFrameTime);
    EXPECT_EQ(1000u, f.cap->m_dwLastCaptureTime);
    EXPECT_EQ(2, f.cap->m_nWriteFileIndex.load());
    EXPECT_EQ(0, f.cap->m_bSwitchPending);
    EXPECT_EQ(0, f.cap->m_bConverterIdle);
    EXPECT_TRUE(Signalled(f.ready));
    auto file1 = f.File(1);
    ASSERT_EQ(2u, file1.size());
    EXPECT_EQ(1, file1[1].header.bKeyFrame) << "the key record is the last one of the file handed over";
    EXPECT_EQ(start + 1040, file1[1].header.dwTimeStamp);
    EXPECT_EQ((std::vector<std::wstring>{L"Ready to Conversion, switch FileIndex to [2], TotalMemSize=[0], "
                                         L"TotalFileSize=[" +
                                         std::to_wstring(2 * (36 + kFrameBytes)) + L"]!!!"}),
              TracesStartingWith(TakeTraceLines(), TRACE_INFO, L"Ready"));

    // 20 ms later still runs; exactly at the boundary it would have been declined.
    f.cap->CaptureFrame(start + 1020);
    EXPECT_EQ(1020u, f.cap->m_dwLastCaptureTime);

    // Next boundary while the converter is busy: key frame into file 2, switch pending.
    f.cap->CaptureFrame(start + 2100);
    EXPECT_EQ(1, f.cap->m_bSwitchPending);
    EXPECT_EQ(2, f.cap->m_nWriteFileIndex.load());
    EXPECT_FALSE(Signalled(f.ready));
    // A change while still busy: written into file 2 as usual.
    f.window.Fill({0, 0, kW, kH}, RGB(9, 9, 9));
    f.window.Show();
    f.cap->CaptureFrame(start + 2250);
    const auto file2 = f.File(2);
    ASSERT_EQ(2u, file2.size());
    EXPECT_EQ(1, file2[0].header.bKeyFrame);
    EXPECT_EQ(0, file2[1].header.bKeyFrame);
    EXPECT_EQ(1, f.cap->m_bSwitchPending);

    // The converter reports idle; the next step, quiet and no key frame, makes the switch without
    // writing a record.
    f.cap->m_bConverterIdle = 1;
    f.cap->CaptureFrame(start + 2400);
    EXPECT_EQ(1, f.cap->m_nWriteFileIndex.load());
    EXPECT_EQ(0, f.cap->m_bSwitchPending);
    EXPECT_TRUE(Signalled(f.ready));
    EXPECT_EQ(2u, f.File(2).size());
    EXPECT_EQ(2u, f.File(1).size());
}

TEST(CaptureStep, LateStepPassingSeveralBoundariesGivesOneKeyFrame) {
    CStepFixture f;
    f.cap->CaptureFrame(0);
    f.cap->CaptureFrame(1010);  // key frame 1, switch (converter idle)
    f.cap->m_bConverterIdle = 0;
    f.cap->CaptureFrame(3500);
    EXPECT_EQ(3000u, f.cap->m_dwLastKeyFrameTime);
    EXPECT_EQ(3500u, f.cap->m_dwLastCaptureTime);
    EXPECT_EQ(1, f.cap->m_bSwitchPending);
    const auto file2 = f.File(2);
    ASSERT_EQ(1u, file2.size());
    EXPECT_EQ(1, file2[0].header.bKeyFrame);
}

TEST(CaptureStep, StepsThatDoNotPassTheLastCaptureAreDeclined) {
    CStepFixture f;
    f.cap->CaptureFrame(5000);
    f.cap->CaptureFrame(5150);
    f.cap->m_bSwitchPending = 1;  // even a pending switch waits
    f.window.Fill({0, 0, kW, kH}, RGB(7, 7, 7));
    f.window.Show();
    TakeTraceLines();
    const int cursor = f.cap->m_nProbeCursor;
    for (uint32_t t : {5150u, 5100u, 4000u}) f.cap->CaptureFrame(t);
    EXPECT_EQ(3u, TracesStartingWith(TakeTraceLines(), TRACE_WARNING,
                                     L"currentTimestampFromBegin <= m_dwLastCaptureTime, return")
                      .size());
    EXPECT_EQ(cursor, f.cap->m_nProbeCursor) << "nothing probed";
    EXPECT_EQ(1u, f.File(1).size());
    EXPECT_EQ(1, f.cap->m_nWriteFileIndex.load());
    EXPECT_FALSE(Signalled(f.ready));
    EXPECT_EQ(150u, f.cap->m_dwLastCaptureTime);
}

TEST(CaptureStep, WithoutBuffersNothingHappens) {
    CStepFixture f;
    uint8_t* frame = f.cap->m_pFrame;
    f.cap->m_pFrame = nullptr;
    f.cap->CaptureFrame(5000);
    f.cap->m_pFrame = frame;
    EXPECT_EQ(0, f.cap->m_bCaptureStarted);
    EXPECT_TRUE(f.File(1).empty());
    EXPECT_TRUE(TakeTraceLines().empty());
}

namespace {
std::atomic<uint32_t> g_ticks{0};
DWORD WINAPI FakeTicks() { return g_ticks.load(); }

template <typename Pred>
bool WaitFor(Pred pred, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 5) {
        if (pred()) return true;
        Sleep(5);
    }
    return pred();
}
}  // namespace

TEST(CaptureThread, NullInstanceAndFailedWaitEndTheThread) {
    EXPECT_EQ(0u, CScreenCapture::CaptureThreadProc(nullptr));
    CStepFixture f;  // wait array still null: the first wait fails
    EXPECT_EQ(0u, CScreenCapture::CaptureThreadProc(f.cap.get()));
    EXPECT_EQ(0, f.cap->m_bCaptureStarted);
}

TEST(CaptureThread, StepsOnTimeOutsTakesIdleReportsAndEndsOnStop) {
    CStepFixture f;
    HANDLE idle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    f.cap->m_hCaptureWaitEvents[0] = idle;
    f.cap->m_hCaptureWaitEvents[1] = stop;
    f.cap->m_dwCaptureInterval = 20;
    f.cap->m_pfnGetTickCount = FakeTicks;
    g_ticks = 7000;
    f.cap->m_PlayClock.Anchor(7000);
    HANDLE thread = CreateThread(nullptr, 0, CScreenCapture::CaptureThreadProc, f.cap.get(), 0, nullptr);
    ASSERT_TRUE(thread);
    EXPECT_TRUE(WaitFor([&] { return f.cap->m_bCaptureStarted == 1; }, 3000)) << "a step on the first time-out";
    EXPECT_EQ(0u, f.cap->m_dwCaptureStart) << "stamped with the play clock";
    // The play clock drives the steps: one second later a key frame switches the files.
    g_ticks = 8100;
    EXPECT_TRUE(WaitFor([&] { return f.cap->m_nWriteFileIndex == 2; }, 3000));
    EXPECT_EQ(0, f.cap->m_bConverterIdle);
    SetEvent(idle);
    EXPECT_TRUE(WaitFor([&] { return f.cap->m_bConverterIdle == 1; }, 3000));
    SetEvent(stop);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 3000));
    DWORD code = 99;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(thread);
    CloseHandle(idle);
    CloseHandle(stop);
}
