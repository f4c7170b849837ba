// Construction and teardown on real windows and real files (under Wine on a virtual display).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "instance/screen_capture_win.h"
#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"

namespace {

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

RECT RegionBox(HRGN rgn) {
    RECT r = {};
    GetRgnBox(rgn, &r);
    return r;
}

}  // namespace

TEST(Construction, SizeIsTheWindowsLowerRightCorner) {
    // GetWindowRect gives the outer rectangle in screen coordinates; the size is its right/bottom.
    const struct {
        int x, y, w, h;
    } cases[] = {{0, 0, 640, 480}, {100, 50, 800, 600}, {0, 0, 101, 7}, {0, 0, 100, 1}, {37, 0, 1, 1}};
    CTempFolder dir;
    for (const auto& c : cases) {
        CTestWindow wnd(c.x, c.y, c.w, c.h);
        RECT outer;
        GetWindowRect(wnd.Handle(), &outer);
        CScreenCapture cap(wnd.Handle(), dir.File(L"out.264").c_str());
        EXPECT_EQ(outer.right, cap.m_nWidth);
        EXPECT_EQ(outer.bottom, cap.m_nHeight);
        EXPECT_EQ(((cap.m_nWidth * 24 + 31) / 32) * 4, cap.m_nStride);
        RECT box = RegionBox(cap.m_hScreenRgn);
        EXPECT_EQ(outer.left, box.left);
        EXPECT_EQ(outer.top, box.top);
        EXPECT_EQ(outer.right, box.right);
        EXPECT_EQ(outer.bottom, box.bottom);
        EXPECT_EQ(wnd.Handle(), cap.m_hCapWnd);
        EXPECT_EQ(0u, cap.m_dwError.load());
        cap.ReleaseResources();
    }
}

TEST(Construction, StrideRoundsTo4Bytes) {
    CTempFolder dir;
    const struct {
        int w, stride;
    } cases[] = {{100, 300}, {101, 304}, {1, 4}, {4, 12}, {5, 16}};
    for (const auto& c : cases) {
        CTestWindow wnd(0, 0, c.w, 3);
        CScreenCapture cap(wnd.Handle(), dir.File(L"out.264").c_str());
        ASSERT_EQ(c.w, cap.m_nWidth);
        EXPECT_EQ(c.stride, cap.m_nStride);
        cap.ReleaseResources();
    }
}

TEST(Construction, NoWindowOrZeroCornerTakesTheScreenSize) {
    CTempFolder dir;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    {
        CScreenCapture cap(nullptr, dir.File(L"out.264").c_str());
        EXPECT_EQ(sw, cap.m_nWidth);
        EXPECT_EQ(sh, cap.m_nHeight);
        EXPECT_EQ(nullptr, cap.m_hCapWnd);
        RECT box = RegionBox(cap.m_hScreenRgn);
        EXPECT_EQ(0, box.left);
        EXPECT_EQ(0, box.top);
        EXPECT_EQ(sw, box.right);
        EXPECT_EQ(sh, box.bottom);
        cap.ReleaseResources();
    }
    {
        // A handle that is not a window is stored as given; the screen is measured.
        HWND bogus = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7FFF1234));
        CScreenCapture cap(bogus, dir.File(L"out.264").c_str());
        EXPECT_EQ(bogus, cap.m_hCapWnd);
        EXPECT_EQ(sw, cap.m_nWidth);
        cap.ReleaseResources();
    }
    {
        // A window that ends exactly at the top of the screen (bottom 0) and one left of it
        // (right negative): the screen's size, the region keeping the window's left and top.
        const struct {
            int x, y, w, h;
        } cases[] = {{100, -50, 200, 50}, {-300, 40, 200, 50}, {-300, -100, 200, 50}};
        for (const auto& c : cases) {
            CTestWindow wnd(c.x, c.y, c.w, c.h);
            RECT outer;
            GetWindowRect(wnd.Handle(), &outer);
            CScreenCapture cap(wnd.Handle(), dir.File(L"out.264").c_str());
            EXPECT_EQ(sw, cap.m_nWidth);
            EXPECT_EQ(sh, cap.m_nHeight);
            EXPECT_EQ(0u, cap.m_dwError.load());
            cap.ReleaseResources();
        }
    }
}

TEST(Construction, SpoolFilesBesideTheOutputAreTruncatedAndDeleted) {
    CTempFolder dir;
    std::wstring s1 = dir.File(L"output1.rgb"), s2 = dir.File(L"output2.rgb");
    dir.Write(L"output1.rgb", "old contents");
    dir.Write(L"output2.rgb", "older contents");
    CTestWindow wnd(0, 0, 64, 32);
    CScreenCapture cap(wnd.Handle(), dir.File(L"out.264").c_str());
    EXPECT_EQ(0u, cap.m_dwError.load());
    EXPECT_EQ(s1, cap.m_szSpoolPath[0]);
    EXPECT_EQ(s2, cap.m_szSpoolPath[1]);
    for (HANDLE h : cap.m_hSpoolFile) {
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        EXPECT_EQ(0u, GetFileSize(h, nullptr));
    }
    EXPECT_EQ(1, cap.m_nWriteFileIndex.load());
    EXPECT_EQ(0, cap.m_nReadFileIndex);
    cap.ReleaseResources();
    EXPECT_FALSE(FileExists(s1));
    EXPECT_FALSE(FileExists(s2));
    EXPECT_FALSE(FileExists(dir.File(L"out.264")));  // created only by a start
    EXPECT_EQ(nullptr, cap.m_pFrame);
    EXPECT_EQ(nullptr, cap.m_hScreenRgn);
    cap.ReleaseResources();  // a second release finds everything null
}

TEST(Construction, PathsThatDoNotFitAreRefused) {
    // 259 characters fit; a longer output path, or a folder whose spool paths would pass 259
    // characters, gives error 2 with every path empty and no file created, emptied or deleted.
    CTempFolder dir;
    const std::wstring prefix = dir.Path() + L"\\";
    ASSERT_LT(prefix.size(), 200u);
    {
        // The output path of 259 characters fits (its spool paths too).
        std::wstring path = prefix + std::wstring(259 - prefix.size(), L'a');
        CScreenCapture cap(nullptr, path.c_str());
        EXPECT_EQ(path, std::wstring(cap.m_szOutputPath));
        EXPECT_EQ(dir.File(L"output1.rgb"), cap.m_szSpoolPath[0]);
        EXPECT_EQ(0u, cap.m_dwError.load());
        cap.ReleaseResources();
    }
    {
        // 260 characters and more: refused. The files named by the cut path and in the folder keep
        // their contents.
        const std::wstring cut = prefix + std::wstring(259 - prefix.size(), L'a');
        dir.Write(cut.substr(prefix.size()), "cut name");
        dir.Write(L"output1.rgb", "spool 1");
        dir.Write(L"output2.rgb", "spool 2");
        for (size_t extra : {1, 16, 300}) {
            std::wstring path = cut + std::wstring(extra, L'b');
            CScreenCapture cap(nullptr, path.c_str());
            EXPECT_EQ(std::wstring(), std::wstring(cap.m_szOutputPath)) << extra;
            EXPECT_EQ(std::wstring(), std::wstring(cap.m_szSpoolPath[0])) << extra;
            EXPECT_EQ(std::wstring(), std::wstring(cap.m_szSpoolPath[1])) << extra;
            EXPECT_EQ(INVALID_HANDLE_VALUE, cap.m_hSpoolFile[0]) << extra;
            EXPECT_EQ(INVALID_HANDLE_VALUE, cap.m_hSpoolFile[1]) << extra;
            EXPECT_EQ(VELKOR_ERROR_CREATEFILE, cap.m_dwError.load()) << extra;
            EXPECT_NE(nullptr, cap.m_pFrame) << extra;  // the rest of the instance is made as usual
            cap.ReleaseResources();
        }
        EXPECT_EQ("cut name", CTempFolder::Read(cut));
        EXPECT_EQ("spool 1", CTempFolder::Read(dir.File(L"output1.rgb")));
        EXPECT_EQ("spool 2", CTempFolder::Read(dir.File(L"output2.rgb")));
    }
    {
        // A folder of 247 characters: its spool paths have 259, they fit.
        std::wstring folder = prefix + std::wstring(247 - prefix.size(), L'd');
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        CScreenCapture cap(nullptr, (folder + L"\\o.264").c_str());
        EXPECT_EQ(folder + L"\\output1.rgb", std::wstring(cap.m_szSpoolPath[0]));
        EXPECT_EQ(0u, cap.m_dwError.load());
        cap.ReleaseResources();
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\output1.rgb").c_str()));
    }
    {
        // A folder of 248 to 253 characters: the output path fits, the spool paths would not.
        for (size_t length : {248, 251, 253}) {
            std::wstring folder = prefix + std::wstring(length - prefix.size(), L'e');
            std::wstring out = folder + L"\\o.264";
            ASSERT_LE(out.size(), 259u);
            CScreenCapture cap(nullptr, out.c_str());
            EXPECT_EQ(std::wstring(), std::wstring(cap.m_szOutputPath)) << length;
            EXPECT_EQ(std::wstring(), std::wstring(cap.m_szSpoolPath[0])) << length;
            EXPECT_EQ(std::wstring(), std::wstring(cap.m_szSpoolPath[1])) << length;
            EXPECT_EQ(INVALID_HANDLE_VALUE, cap.m_hSpoolFile[0]) << length;
            EXPECT_EQ(INVALID_HANDLE_VALUE, cap.m_hSpoolFile[1]) << length;
            EXPECT_EQ(VELKOR_ERROR_CREATEFILE, cap.m_dwError.load()) << length;
            cap.ReleaseResources();
        }
    }
}

TEST(Construction, FailuresOfTheSpoolFilesReportCode2) {
    CTempFolder dir;
    {
        // No backslash: the whole path is taken as the folder, which does not exist.
        CScreenCapture cap(nullptr, L"out.264");
        EXPECT_EQ(std::wstring(L"out.264\\output1.rgb"), cap.m_szSpoolPath[0]);
        EXPECT_EQ(std::wstring(L"out.264\\output2.rgb"), cap.m_szSpoolPath[1]);
        EXPECT_EQ(INVALID_HANDLE_VALUE, cap.m_hSpoolFile[0]);
        EXPECT_EQ(INVALID_HANDLE_VALUE, cap.m_hSpoolFile[1]);
        EXPECT_EQ(VELKOR_ERROR_CREATEFILE, cap.m_dwError.load());
        cap.ReleaseResources();
    }
    {
        // A second live instance in the same folder cannot open files the first holds unshared.
        CScreenCapture first(nullptr, dir.File(L"a.264").c_str());
        CScreenCapture second(nullptr, dir.File(L"b.264").c_str());
        EXPECT_EQ(0u, first.m_dwError.load());
        EXPECT_EQ(VELKOR_ERROR_CREATEFILE, second.m_dwError.load());
        second.ReleaseResources();
        // The second deletes no file it did not create: the first's spool files stay.
        EXPECT_TRUE(FileExists(dir.File(L"output1.rgb")));
        EXPECT_TRUE(FileExists(dir.File(L"output2.rgb")));
        first.ReleaseResources();
        EXPECT_FALSE(FileExists(dir.File(L"output1.rgb")));
    }
}

TEST(Construction, FirstErrorWins) {
    CScreenCapture cap(nullptr, L"nofolder.264");
    ASSERT_EQ(VELKOR_ERROR_CREATEFILE, cap.m_dwError.load());
    cap.SetError(VELKOR_ERROR_WRITEFILE);
    cap.SetError(VELKOR_ERROR_MEMORY);
    EXPECT_EQ(VELKOR_ERROR_CREATEFILE, cap.m_dwError.load());
    cap.ReleaseResources();
}

TEST(Construction, ProbeOrderIsBuiltForTheHeight) {
    CTempFolder dir;
    CTestWindow wnd(0, 0, 40, 10);
    CScreenCapture cap(wnd.Handle(), dir.File(L"out.264").c_str());
    ASSERT_EQ(10, cap.m_nHeight);
    const int32_t expect[10] = {5, 2, 8, 1, 7, 4, 9, 0, 6, 3};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(expect[i], cap.m_pProbeOrder[i]);
    EXPECT_EQ(0, cap.m_nProbeCursor);
    EXPECT_EQ(2, cap.GetNextProbeRow());
    cap.ReleaseResources();
}
