// The whole road through the exports of the built teskcap.dll with the real outside DLLs, on a
// real window whose pixels change while it is captured, with real files in a temp folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/tests/teskcap_lib_win.h"
#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"

namespace {

// Traces of this process go to one file, read by the tests that check a trace line. Set before
// the library traces for the first time (the sink reads it then).
const std::wstring& TraceFile() {
    static const std::wstring path = [] {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        std::wstring p = std::wstring(tmp) + L"tesk-road-trace-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        SetEnvironmentVariableW(L"ZYLTRACE_FILE", p.c_str());
        return p;
    }();
    return path;
}
const bool kTraceFileSet = !TraceFile().empty();

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

uint64_t SizeOf(const std::wstring& p) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d)) return 0;
    return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// Plays for ms: moves a bar across the window and reports the position every 40 ms.
void Play(const TeskcapLib& t, void* h, CTestWindow* wnd, uint32_t ms, uint32_t from = 0) {
    DWORD start = GetTickCount();
    for (uint32_t pos = 0; pos < ms; pos = GetTickCount() - start) {
        if (wnd) {
            int x = static_cast<int>((from + pos) / 40 % 10) * 12;
            wnd->Fill({0, 20, 160, 40}, RGB(255, 255, 255));
            wnd->Fill({x, 20, x + 12, 40}, RGB(200, 0, 0));
            wnd->Show();
        }
        t.timer(h, from + pos);
        CTestWindow::Pump();
        Sleep(40);
    }
}

// Waits until IsTeskConverting falls to 0; false after a minute (a hang).
bool Drain(const TeskcapLib& t, void* h) {
    for (int i = 0; i < 3000; ++i) {
        if (!t.converting(h)) return true;
        Sleep(20);
    }
    return false;
}

class Road : public ::testing::Test {
protected:
    Road() : t_(BesideThisProgram(L"teskcap.dll")) {}
    void SetUp() override { ASSERT_NE(nullptr, t_.lib); }
    TeskcapLib t_;
    CTempFolder dir_;
};

}  // namespace

TEST_F(Road, ARecordingEndsConvertedWithNoFrameLeftAtStop) {
    CTestWindow wnd(0, 0, 160, 120);
    std::wstring out = dir_.File(L"out.264");
    void* h = t_.create(wnd.Handle(), out.c_str(), 0, 0);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, t_.start(h, 0, 2500, 8));
    Play(t_, h, &wnd, 2500);
    EXPECT_EQ(0, t_.stop(h));
    // Frames captured since the last hand-over are converted after the stop: converting from the
    // moment the stop returns.
    EXPECT_EQ(1, t_.converting(h));
    ASSERT_TRUE(Drain(t_, h));
    EXPECT_GE(t_.percentage(h), 90);
    EXPECT_EQ(0, t_.error(h));
    EXPECT_GT(SizeOf(out), 100u);
    EXPECT_EQ(1, t_.del(h));
    EXPECT_FALSE(Exists(dir_.File(L"output1.rgb")));
    EXPECT_FALSE(Exists(dir_.File(L"output2.rgb")));
    EXPECT_TRUE(Exists(out));
}

TEST_F(Road, FrameRatesOutsideTheRangeAreReplacedBy5) {
    for (uint32_t fps : {0u, 5000u}) {
        CTestWindow wnd(0, 0, 96, 64);
        std::wstring out = dir_.File(L"fps" + std::to_wstring(fps) + L".264");
        void* h = t_.create(wnd.Handle(), out.c_str(), 0, 0);
        ASSERT_NE(nullptr, h);
        t_.start(h, 0, 1200, fps);
        Play(t_, h, &wnd, 1200);
        t_.stop(h);
        ASSERT_TRUE(Drain(t_, h)) << fps;
        EXPECT_EQ(0, t_.error(h));
        EXPECT_GT(SizeOf(out), 0u);
        t_.del(h);
        std::string trace = CTempFolder::Read(TraceFile());
        EXPECT_NE(std::string::npos, trace.find("dwFPS = " + std::to_string(fps) + " is outside 1..1000")) << fps;
    }
    EXPECT_NE(std::string::npos, CTempFolder::Read(TraceFile()).find("H264_CAPTURE_INTERVAL= 150 ,FPS=5"));
}

TEST_F(Road, ARepeatedStartIsRefusedAndTheFirstGoesOn) {
    CTestWindow wnd(0, 0, 96, 64);
    std::wstring out = dir_.File(L"out.264");
    void* h = t_.create(wnd.Handle(), out.c_str(), 0, 0);
    t_.start(h, 0, 1500, 5);
    Play(t_, h, &wnd, 600);
    EXPECT_EQ(0, t_.start(h, 0, 1500, 8));
    Play(t_, h, &wnd, 900, 600);
    t_.stop(h);
    EXPECT_EQ(0, t_.stop(h));  // a second stop only traces
    ASSERT_TRUE(Drain(t_, h));
    EXPECT_EQ(0, t_.error(h));
    t_.del(h);
    EXPECT_NE(std::string::npos, CTempFolder::Read(TraceFile()).find("StartCapture: already started, ignored"));
}

TEST_F(Road, StatusBeforeAStartAndStopWithoutStart) {
    CTestWindow wnd(0, 0, 64, 48);
    void* h = t_.create(wnd.Handle(), dir_.File(L"out.264").c_str(), 0, 0);
    EXPECT_EQ(0, t_.percentage(h));
    EXPECT_EQ(0, t_.converting(h));
    EXPECT_EQ(0, t_.stop(h));
    EXPECT_EQ(0, t_.converting(h));
    EXPECT_EQ(1, t_.del(h));
    EXPECT_FALSE(Exists(dir_.File(L"out.264")));  // the output file is made by a start
}

TEST_F(Road, TotalZeroGivesZeroPercent) {
    CTestWindow wnd(0, 0, 64, 48);
    void* h = t_.create(wnd.Handle(), dir_.File(L"out.264").c_str(), 0, 0);
    t_.start(h, 0, 0, 5);
    Play(t_, h, &wnd, 1200);
    EXPECT_EQ(0, t_.percentage(h));
    t_.stop(h);
    ASSERT_TRUE(Drain(t_, h));
    EXPECT_EQ(0, t_.percentage(h));
    t_.del(h);
}

TEST_F(Road, DeleteWithoutStopEndsBothThreads) {
    CTestWindow wnd(0, 0, 64, 48);
    void* h = t_.create(wnd.Handle(), dir_.File(L"out.264").c_str(), 0, 0);
    t_.start(h, 0, 5000, 8);
    Play(t_, h, &wnd, 700);
    EXPECT_EQ(1, t_.del(h));
    EXPECT_FALSE(Exists(dir_.File(L"output1.rgb")));
}

TEST_F(Road, AWindowDestroyedWhileCapturingEndsCleanly) {
    auto wnd = std::make_unique<CTestWindow>(0, 0, 96, 64);
    std::wstring out = dir_.File(L"out.264");
    void* h = t_.create(wnd->Handle(), out.c_str(), 0, 0);
    t_.start(h, 0, 2000, 8);
    Play(t_, h, wnd.get(), 700);
    wnd.reset();
    Play(t_, h, nullptr, 1300, 700);
    t_.stop(h);
    ASSERT_TRUE(Drain(t_, h));
    EXPECT_GT(SizeOf(out), 0u);
    t_.del(h);
}

TEST(RoadLibraries, EachOutsideLibraryMissingInTurn) {
    // teskcap.dll copied into a folder with all but one of its outside DLLs beside it. Without the
    // encoder or the mask library nothing is encoded and no output file is made; without the packer
    // the output is made as usual. Never a crash or a hang.
    const std::vector<std::wstring> all = {L"kivostra.dll", L"halvik31.dll", L"MORVAK.DLL"};
    for (const std::wstring& missing : all) {
        CTempFolder lib;
        CopyFileW(BesideThisProgram(L"teskcap.dll").c_str(), lib.File(L"teskcap.dll").c_str(), FALSE);
        for (const std::wstring& d : all)
            if (d != missing) CopyFileW(BesideThisProgram(d.c_str()).c_str(), lib.File(d).c_str(), FALSE);
        CTempFolder work;
        std::wstring out = work.File(L"out.264");
        {
            TeskcapLib t(lib.File(L"teskcap.dll"));
            ASSERT_NE(nullptr, t.lib);
            CTestWindow wnd(0, 0, 64, 48);
            void* h = t.create(wnd.Handle(), out.c_str(), 0, 0);
            t.start(h, 0, 1200, 5);
            Play(t, h, &wnd, 1200);
            t.stop(h);
            ASSERT_TRUE(Drain(t, h));
            EXPECT_EQ(0, t.error(h));
            t.del(h);
        }
        bool encodes = missing != L"kivostra.dll" && missing != L"halvik31.dll";
        EXPECT_EQ(encodes, SizeOf(out) > 0) << "without " << std::string(missing.begin(), missing.end());
        if (!encodes) {
            EXPECT_FALSE(Exists(out));
        }
    }
}
