// The conversion step's pacing as the encoder sees it: which frame each picture of the stream
// shows, for records written at chosen play times, through the real stage and a recording double
// of the encoder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "encode/tests/stage_fixture_win.h"
#include "instance/screen_capture_win.h"
#include "testkit/test_window_win.h"

using namespace doubles;

namespace {

const int kW = 64, kH = 48;  // 192 bytes a line: no padding, so a frame's hash is the canvas's
const size_t kFrameBytes = 192u * 48u;

uint64_t FrameHash(uint8_t value) {
    std::vector<uint8_t> bytes(kFrameBytes, value);
    return Fnv1a(bytes.data(), bytes.size());
}

struct Written {
    uint32_t time;
    int32_t key;
    uint8_t value;  // every byte of the frame
};

// Writes the records into spool file 1, converts it as the converter thread would after a hand-over
// (with or without the stop having come), and returns the canvas hash of every encode, repeats
// included, and the progress time the conversion ends with. The length to convert is 2000 ms.
std::vector<uint64_t> Convert(const std::vector<Written>& records, bool stopped, uint32_t& lastConverted) {
    const uint32_t kTotal = 2000;  // the length to convert
    StageFolder stage;
    CTestWindow wnd(0, 0, kW, kH);
    CScreenCapture cap(wnd.Handle(), stage.File(L"out.264").c_str());
    cap.m_dwFPS = 5;
    cap.m_dwTotalTimer = kTotal;
    cap.CreateEncoderStage();
    for (const Written& w : records) {
        std::memset(cap.m_pFrame, w.value, kFrameBytes);
        cap.WriteFrameRecord(cap.m_hSpoolFile[0], w.time, w.key, 1, 0, 0, kW, kH);
    }
    cap.m_bStopRequested = stopped ? 1 : 0;
    cap.m_nWriteFileIndex = stopped ? 1 : 2;  // after a stop the converter reads the file written last
    cap.m_hFileReadyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    cap.m_hConverterIdleEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    cap.ConvertFrame(1);
    while (cap.m_bReading) cap.ConvertFrame(0);
    lastConverted = cap.m_dwLastConvertedTime;
    CloseHandle(cap.m_hFileReadyEvent);
    CloseHandle(cap.m_hConverterIdleEvent);
    cap.m_hFileReadyEvent = cap.m_hConverterIdleEvent = nullptr;
    cap.ReleaseResources();
    std::vector<uint64_t> canvases;
    for (const Record& r : stage.EncoderRecords(REC_ENCODE)) canvases.push_back(r.As<EncodeRecord>().canvasHash);
    return canvases;
}

}  // namespace

TEST(ConvertPacing, SlotsBeforeARecordRepeatThePreviousFrame) {
    // 5 fps, period 200 ms. Picture k stands for [200 k, 200 k + 200): a record is pushed in the slot
    // of its time (or the next one when that slot is taken), never before it.
    const uint64_t a = FrameHash(10), b = FrameHash(20), c = FrameHash(30), d = FrameHash(40);
    const struct {
        const char* name;
        std::vector<Written> records;
        bool stopped;
        std::vector<uint64_t> pictures;
        uint32_t lastConverted;
    } cases[] = {
        {"a gap is filled with the frame before it",
         {{0, 1, 10}, {150, 0, 20}, {900, 0, 30}}, false, {a, b, b, b, c}, 900},
        {"a record in a slot already taken goes to the next slot",
         {{0, 1, 10}, {150, 0, 20}, {900, 0, 30}, {950, 1, 40}}, false, {a, b, b, b, c, d}, 950},
        {"the stop's last record in a slot already taken adds no picture past the stop",
         {{0, 1, 10}, {150, 0, 20}, {900, 0, 30}, {950, 1, 40}}, true, {a, b, b, b, c}, 950},
        {"the stop's last record in a slot of its own ends the stream there",
         {{0, 1, 10}, {150, 0, 20}, {1010, 1, 40}}, true, {a, b, b, b, b, d}, 1010},
        {"records past the total add nothing; the stop's record ends the stream at the total",
         {{0, 1, 10}, {150, 0, 20}, {2000, 0, 30}, {2150, 1, 40}}, true, {a, b, b, b, b, b, b, b, b, d}, 2000},
    };
    for (const auto& c : cases) {
        uint32_t last = 0;
        const std::vector<uint64_t> pictures = Convert(c.records, c.stopped, last);
        EXPECT_EQ(c.pictures, pictures) << c.name;
        EXPECT_EQ(c.lastConverted, last) << c.name;
    }
}
