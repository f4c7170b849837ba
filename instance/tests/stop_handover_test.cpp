// The stop of a running instance while the converter is held up: every record captured is
// converted, and the instance reports converting from the stop until then.
#include <gtest/gtest.h>
#include <windows.h>

#include "instance/screen_capture_win.h"
#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"

namespace {

template <typename Pred>
bool WaitFor(Pred pred, DWORD ms) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms;) {
        if (pred()) return true;
        CTestWindow::Pump();
        Sleep(10);
    }
    return pred();
}

uint32_t SpoolSize(const CScreenCapture& cap, int index) { return GetFileSize(cap.m_hSpoolFile[index - 1], nullptr); }

}  // namespace

TEST(StopHandOver, NoRecordIsLeftWhenTheStopMeetsAHeldUpConverter) {
    // The converter is suspended before the first hand-over (at the first key-frame boundary), so
    // that hand-over is still waiting for it when the stop comes: once right after the switch (the file
    // being written still empty) and once when that file holds records too.
    for (bool writeFileHasRecords : {false, true}) {
        CTempFolder dir;
        CTestWindow wnd(0, 0, 64, 48);
        CScreenCapture cap(wnd.Handle(), dir.File(L"out.264").c_str());
        cap.StartCapture(0, 4000, 5);
        ASSERT_NE(nullptr, cap.m_hConvertThread);
        // Suspended only once it idles in its 50 ms waits, where it holds no lock (suspended while
        // starting up, it could hold one that the capture thread needs).
        Sleep(300);
        SuspendThread(cap.m_hConvertThread);
        ASSERT_TRUE(WaitFor([&] { return cap.m_nWriteFileIndex == 2; }, 5000))
            << cap.m_dwTotalWrite << " written, play time " << cap.GetPlayTime() << ", error " << cap.m_dwError;
        if (writeFileHasRecords) {
            ASSERT_TRUE(WaitFor([&] { return SpoolSize(cap, 2) > 0; }, 5000));
        }
        EXPECT_EQ(1, cap.m_bConverting.load()) << "a handed-over file counts as converting";

        cap.StopCapture();
        EXPECT_EQ(1, cap.m_bConverting.load());
        const uint32_t written = cap.m_dwTotalWrite;
        ResumeThread(cap.m_hConvertThread);
        ASSERT_TRUE(WaitFor([&] { return cap.m_bConverting == 0; }, 10000));
        EXPECT_EQ(written, cap.m_dwTotalRead) << "records left unconverted, write file had records: "
                                              << writeFileHasRecords;
        EXPECT_EQ(0u, SpoolSize(cap, 2)) << "the last file converted is emptied";
        // A second stop finds nothing left to hand over: no record is converted twice.
        cap.StopCapture();
        EXPECT_EQ(0, cap.m_bConverting.load());
        cap.Shutdown();
    }
}
