// Paths that do not fit, through the built teskcap.dll on a real window under Wine: an output path
// of more than 259 characters, or a folder whose spool paths (folder + "\output1.rgb") would pass
// 259 characters, is refused. The handle reports error 2 through a whole conversion, the trace
// says why, and no file is created, emptied or deleted: not the output, not the spool files, not
// the files whose names are the paths cut at 259 characters.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <set>
#include <string>

#include "api/tests/teskcap_lib_win.h"
#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"

namespace {

// Traces of this process go to one file; set before the library traces for the first time.
const std::wstring& TraceFile() {
    static const std::wstring path = [] {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        std::wstring p = std::wstring(tmp) + L"tesk-paths-trace-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        SetEnvironmentVariableW(L"ZYLTRACE_FILE", p.c_str());
        return p;
    }();
    return path;
}
const bool kTraceFileSet = !TraceFile().empty();

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names of the files and folders directly in dir.
std::set<std::wstring> Listing(const std::wstring& dir) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = fd.cFileName;
        if (name != L"." && name != L"..") names.insert(name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

struct Outcome {
    int32_t errorAfterCreate = -1, errorAfterDrain = -1;
    bool drained = false;
};

// A refused path: error 2 from the create on, and the conversion still ends.
void ExpectRefused(const Outcome& r) {
    EXPECT_EQ(2, r.errorAfterCreate);
    EXPECT_TRUE(r.drained);
    EXPECT_EQ(2, r.errorAfterDrain);
}

// A whole conversion on a small window: create, start, 1.5 s of play with the position reported
// every 40 ms, stop, poll until the conversion ends, delete.
Outcome Convert(const TeskcapLib& t, const std::wstring& out) {
    Outcome r;
    CTestWindow wnd(0, 0, 96, 64);
    void* h = t.create(wnd.Handle(), out.c_str(), 0, 0);
    if (!h) return r;
    r.errorAfterCreate = t.error(h);
    t.start(h, 0, 1500, 8);
    DWORD start = GetTickCount();
    for (uint32_t pos = 0; pos < 1500; pos = GetTickCount() - start) {
        int x = static_cast<int>(pos / 40 % 8) * 12;
        wnd.Fill({0, 20, 96, 40}, RGB(255, 255, 255));
        wnd.Fill({x, 20, x + 12, 40}, RGB(0, 0, 200));
        wnd.Show();
        t.timer(h, pos);
        CTestWindow::Pump();
        Sleep(40);
    }
    t.stop(h);
    for (int i = 0; i < 3000 && !r.drained; ++i) {
        r.drained = !t.converting(h);
        if (!r.drained) Sleep(20);
    }
    r.errorAfterDrain = t.error(h);
    t.del(h);
    return r;
}

bool TraceHas(const std::string& text) { return CTempFolder::Read(TraceFile()).find(text) != std::string::npos; }

class LongPaths : public ::testing::Test {
protected:
    LongPaths() : t_(BesideThisProgram(L"teskcap.dll")) {}
    void SetUp() override {
        ASSERT_NE(nullptr, t_.lib);
        ASSERT_LT(prefix_.size(), 200u);
    }
    TeskcapLib t_;
    CTempFolder dir_;
    const std::wstring prefix_ = dir_.Path() + L"\\";
};

}  // namespace

TEST_F(LongPaths, AnOutputPathOf275CharactersIsRefused) {
    // As a new user tried it: the folder already holds a file whose name is the path cut at 259.
    const std::wstring cut = prefix_ + std::wstring(259 - prefix_.size(), L'a');
    const std::wstring out = cut + L"bbbbbbbbbbbb.264";
    ASSERT_EQ(275u, out.size());
    const std::wstring cutName = cut.substr(prefix_.size());
    dir_.Write(cutName, "an unrelated file");
    dir_.Write(L"output1.rgb", "spool 1 of another run");
    dir_.Write(L"output2.rgb", "spool 2 of another run");
    const std::set<std::wstring> before = Listing(dir_.Path());
    ASSERT_EQ(3u, before.size());

    Outcome r = Convert(t_, out);
    ExpectRefused(r);
    EXPECT_TRUE("an unrelated file" == CTempFolder::Read(cut)) << "changed";
    EXPECT_TRUE("spool 1 of another run" == CTempFolder::Read(dir_.File(L"output1.rgb"))) << "changed";
    EXPECT_TRUE("spool 2 of another run" == CTempFolder::Read(dir_.File(L"output2.rgb"))) << "changed";
    EXPECT_FALSE(Exists(out));
    EXPECT_EQ(before, Listing(dir_.Path()));
    EXPECT_TRUE(TraceHas("m_dwError = VELKOR_ERROR_CREATEFILE;pszOutputPath has 275 characters, more than 259: refused"));
}

TEST_F(LongPaths, AFolderWhoseSpoolPathsWouldNotFitIsRefused) {
    // A folder of 251 characters: the output path (257) fits, the spool paths (263) would be cut to
    // folder\output1 and folder\output2, which exist.
    const std::wstring folder = prefix_ + std::wstring(251 - prefix_.size(), L'f');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    const std::wstring out = folder + L"\\o.264";
    ASSERT_EQ(257u, out.size());
    const std::wstring cut1 = folder + L"\\output1", cut2 = folder + L"\\output2";
    ASSERT_EQ(259u, cut1.size());
    dir_.Write(cut1.substr(prefix_.size()), "cut name 1");
    dir_.Write(cut2.substr(prefix_.size()), "cut name 2");
    const std::set<std::wstring> before = Listing(folder);
    ASSERT_EQ(2u, before.size());

    Outcome r = Convert(t_, out);
    ExpectRefused(r);
    EXPECT_TRUE("cut name 1" == CTempFolder::Read(cut1)) << "changed";
    EXPECT_TRUE("cut name 2" == CTempFolder::Read(cut2)) << "changed";
    EXPECT_FALSE(Exists(out));
    EXPECT_EQ(before, Listing(folder));
    EXPECT_TRUE(TraceHas("m_dwError = VELKOR_ERROR_CREATEFILE;spool paths of 263 characters, more than 259: refused"));
}

TEST_F(LongPaths, AFolderOf247CharactersStillFits) {
    // The longest folder that holds the spool paths whole (247 + 12 = 259): a normal conversion.
    const std::wstring folder = prefix_ + std::wstring(247 - prefix_.size(), L'g');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring out = folder + L"\\o.264";
    Outcome r = Convert(t_, out);
    EXPECT_EQ(0, r.errorAfterCreate);
    EXPECT_TRUE(r.drained);
    EXPECT_EQ(0, r.errorAfterDrain);
    EXPECT_GT(FileSizeOf(out), 100);
    EXPECT_EQ(std::set<std::wstring>{L"o.264"}, Listing(folder));  // the spool files are gone
}
