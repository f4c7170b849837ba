// FreeLibrary of the built DLLs. teskcap.dll after the last DeleteScreenCapture leaves the process
// as it was before the load: no thread of the library is left (counted in a Toolhelp32 snapshot of
// this process's threads), none of the outside libraries it loaded stays loaded, the trace sink's
// file is no longer held open, and the process goes on and ends normally. And every DLL, loaded
// and freed again and again (as each capture instance does with the encoder and mask libraries),
// gives back its C++ runtime's memory.
#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>  // after windows.h, whose types it uses

#include <memory>
#include <string>

#include "api/tests/teskcap_lib_win.h"
#include "testkit/heap_usage_win.h"
#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"

namespace {

class CSnapshot {
public:
    CSnapshot() : m_h(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)) {}
    ~CSnapshot() {
        if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
    }
    CSnapshot(const CSnapshot&) = delete;
    CSnapshot& operator=(const CSnapshot&) = delete;
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h;
};

// Threads of this process in a fresh snapshot; -1 when no snapshot can be had.
int ThreadsOfThisProcess() {
    CSnapshot snap;
    if (snap.Get() == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 e = {};
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL more = Thread32First(snap.Get(), &e); more; more = Thread32Next(snap.Get(), &e))
        if (e.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    return n;
}

bool Loaded(const wchar_t* module) { return GetModuleHandleW(module) != nullptr; }

// The file can be opened with no sharing: no handle to it is open anywhere in the process.
bool NotHeldOpen(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

const wchar_t* const kLibraries[] = {L"teskcap.dll", L"zyltrace.dll", L"kivostra.dll", L"halvik31.dll"};

}  // namespace

TEST(Unload, FreeLibraryAfterTheLastDeleteLeavesNoThreadNoLibraryNoOpenTraceFile) {
    CTempFolder dir;
    std::wstring traceFile = dir.File(L"trace.log");
    SetEnvironmentVariableW(L"ZYLTRACE_FILE", traceFile.c_str());
    CTestWindow wnd(0, 0, 96, 64);
    CTestWindow::Pump();
    for (const wchar_t* m : kLibraries) ASSERT_FALSE(Loaded(m)) << "before the load: " << m;
    const int before = ThreadsOfThisProcess();
    ASSERT_GT(before, 0);

    auto t = std::make_unique<TeskcapLib>(BesideThisProgram(L"teskcap.dll"));
    ASSERT_NE(nullptr, t->lib);
    void* h = t->create(wnd.Handle(), dir.File(L"out.264").c_str(), 0, 0);
    ASSERT_NE(nullptr, h);
    EXPECT_TRUE(Loaded(L"zyltrace.dll"));  // the first trace loaded the sink
    EXPECT_EQ(0, t->start(h, 0, 600, 8));
    EXPECT_GE(ThreadsOfThisProcess(), before + 2);  // the capture and converter threads run
    EXPECT_TRUE(Loaded(L"kivostra.dll"));
    DWORD start = GetTickCount();
    for (DWORD pos = 0; pos < 600; pos = GetTickCount() - start) {
        wnd.Fill({static_cast<LONG>(pos / 40 % 8) * 12, 10, static_cast<LONG>(pos / 40 % 8) * 12 + 12, 30},
                 RGB(0, 0, 200));
        wnd.Show();
        t->timer(h, pos);
        CTestWindow::Pump();
        Sleep(40);
    }
    EXPECT_EQ(0, t->stop(h));
    for (int i = 0; i < 3000 && t->converting(h); ++i) Sleep(20);
    EXPECT_EQ(0, t->converting(h));
    EXPECT_EQ(0, t->error(h));
    EXPECT_EQ(1, t->del(h));
    EXPECT_FALSE(Loaded(L"kivostra.dll"));  // the encoder stage went with the instance
    EXPECT_FALSE(Loaded(L"halvik31.dll"));
    EXPECT_TRUE(Loaded(L"zyltrace.dll"));  // the sink stays until the library goes
    EXPECT_FALSE(NotHeldOpen(traceFile));

    t.reset();  // FreeLibrary
    for (const wchar_t* m : kLibraries) EXPECT_FALSE(Loaded(m)) << "after FreeLibrary: " << m;
    EXPECT_EQ(before, ThreadsOfThisProcess());
    EXPECT_TRUE(NotHeldOpen(traceFile));
    EXPECT_GT(FileSizeOf(traceFile), 0);
    SetEnvironmentVariableW(L"ZYLTRACE_FILE", nullptr);
}

TEST(Unload, LoadingAndFreeingADllAgainAndAgainKeepsNoRuntimePool) {
    // Each DLL carries its own statically linked C++ runtime, which allocates an emergency
    // exception pool of this many bytes when the DLL is loaded. 20 loads must not keep even one:
    // what stays is the thread library's record of the loading thread, a few hundred bytes a load.
    const int64_t kPoolBytes = 18944;
    for (const wchar_t* name : {L"teskcap.dll", L"zyltrace.dll", L"kivostra.dll", L"halvik31.dll", L"MORVAK.DLL"}) {
        const std::wstring path = BesideThisProgram(name);
        const std::string shown(path.begin(), path.end());
        HMODULE first = LoadLibraryW(path.c_str());  // the loader's own first-load records
        ASSERT_NE(nullptr, first) << shown;
        FreeLibrary(first);
        const uint64_t before = HeapBusyBytes();
        for (int i = 0; i < 20; ++i) {
            HMODULE h = LoadLibraryW(path.c_str());
            ASSERT_NE(nullptr, h) << shown;
            FreeLibrary(h);
        }
        EXPECT_LT(static_cast<int64_t>(HeapBusyBytes() - before), kPoolBytes) << shown;
    }
}
