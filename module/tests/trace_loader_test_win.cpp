// The trace loader of the library, seen from fresh processes: trace_probe.exe runs in a folder of
// its own, with a chosen stand-in for zyltrace.dll beside it, in its current folder or on PATH,
// and reports what its traces returned; the stand-in records what it received and when it was
// loaded and unloaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/temp_folder_win.h"

namespace {

std::wstring BinDir() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Sets an environment variable for the scope (children inherit it) and restores the old value.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const std::wstring& value) : m_name(name), m_old(GetEnv(name)) {
        m_had = GetEnvironmentVariableW(name, nullptr, 0) > 0;
        SetEnvironmentVariableW(name, value.c_str());
    }
    static std::wstring GetEnv(const wchar_t* name) {
        std::vector<wchar_t> value(32768);
        DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        return std::wstring(value.data(), n < value.size() ? n : 0);
    }
    ~ScopedEnv() { SetEnvironmentVariableW(m_name, m_had ? m_old.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const wchar_t* m_name;
    bool m_had = false;
    std::wstring m_old;
};

enum class Sink { None, Recording, WithoutEntry, Shipped };
enum class Place { BesideExe, CurrentFolder, PathFolder };

const wchar_t* SinkFile(Sink sink) {
    switch (sink) {
    case Sink::Recording: return L"trace_rec_sink.dll";
    case Sink::WithoutEntry: return L"trace_bare_sink.dll";
    default: return L"zyltrace.dll";
    }
}

struct ProbeResult {
    DWORD exitCode = 0;
    std::vector<std::string> output;   // the probe's lines
    std::vector<std::string> records;  // what ZYLTRACE of the stand-in received
    std::string events;                // loads and unloads of the stand-in
    std::vector<std::string> traceLog; // the lines the real zyltrace.dll wrote
};

// A temporary root with app\ (the probe), cwd\ (its current folder) and path\ (put first on its
// PATH), plus the stand-in's record and event files and ZYLTRACE_FILE of the real sink.
class ProbeFolders {
public:
    ProbeFolders() {
        for (const std::wstring& dir : {App(), Cwd(), PathDir()}) CreateDirectoryW(dir.c_str(), nullptr);
    }

    std::wstring App() const { return m_root.File(L"app"); }
    std::wstring Cwd() const { return m_root.File(L"cwd"); }
    std::wstring PathDir() const { return m_root.File(L"path"); }

    // Installs the stand-in as zyltrace.dll at the place, copies the probe and runs it with args.
    ProbeResult Run(Sink sink, Place place, const std::wstring& args) {
        const std::wstring probe = App() + L"\\trace_probe.exe";
        EXPECT_TRUE(CopyFileW((BinDir() + L"trace_probe.exe").c_str(), probe.c_str(), FALSE));
        if (sink != Sink::None) {
            const std::wstring dir = place == Place::BesideExe ? App() : place == Place::CurrentFolder ? Cwd() : PathDir();
            EXPECT_TRUE(CopyFileW((BinDir() + SinkFile(sink)).c_str(), (dir + L"\\zyltrace.dll").c_str(), FALSE));
        }
        ScopedEnv pathEnv(L"PATH", PathDir() + L";" + ScopedEnv::GetEnv(L"PATH"));
        ScopedEnv records(L"TRACE_SINK_RECORDS", m_root.File(L"records.txt"));
        ScopedEnv events(L"TRACE_SINK_EVENTS", m_root.File(L"events.txt"));
        ScopedEnv traceFile(L"ZYLTRACE_FILE", m_root.File(L"zyltrace.log"));

        ProbeResult result;
        std::string out;
        result.exitCode = Spawn(probe, args, out);
        result.output = SplitLines(out);
        result.records = SplitLines(CTempFolder::Read(m_root.File(L"records.txt")));
        result.events = CTempFolder::Read(m_root.File(L"events.txt"));
        result.traceLog = SplitLines(CTempFolder::Read(m_root.File(L"zyltrace.log")));
        return result;
    }

private:
    DWORD Spawn(const std::wstring& exe, const std::wstring& args, std::string& out) {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        HANDLE hRead = nullptr, hWrite = nullptr;
        if (!CreatePipe(&hRead, &hWrite, &sa, 0)) return ~0u;
        SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = hWrite;
        si.hStdError = hWrite;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION pi = {};
        std::wstring cmd = L"\"" + exe + L"\" " + args;
        BOOL started = CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      Cwd().c_str(), &si, &pi);
        CloseHandle(hWrite);
        DWORD code = ~0u;
        if (started) {
            char buf[4096];
            DWORD got = 0;
            while (ReadFile(hRead, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
            if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        CloseHandle(hRead);
        EXPECT_TRUE(started) << "CreateProcessW failed: " << GetLastError();
        return code;
    }

    CTempFolder m_root;
};

}  // namespace

TEST(TraceLoader, ZyltraceReceivesLevelZerosFormatAndArguments) {
    ProbeFolders folders;
    ProbeResult r = folders.Run(Sink::Recording, Place::BesideExe, L"info warn error");
    EXPECT_EQ(0u, r.exitCode);
    // The results are the stand-in's: 1000 plus the values it read.
    EXPECT_EQ((std::vector<std::string>{"info 1003", "warn 1000", "error 1001"}), r.output);
    EXPECT_EQ((std::vector<std::string>{
                  "level=2 zero1=0 zero2=0 args=7,-1,-2147483648 format=probe info %d %d %d",
                  "level=4 zero1=0 zero2=0 args= format=(int)m_dwPlayTimer < 0",
                  "level=8 zero1=0 zero2=0 args=5 format=m_dwError = VELKOR_ERROR_CREATEFILE;dwErr=%d",
              }),
              r.records);
    // Loaded once at the first trace and freed by the clean-up at exit, not left to process end.
    EXPECT_EQ("attach\ndetach-free\n", r.events);
}

// The library's traces through the zyltrace.dll we ship.
TEST(TraceLoader, ShippedSinkWritesTheTracedLines) {
    ProbeFolders folders;
    ProbeResult r = folders.Run(Sink::Shipped, Place::BesideExe, L"info warn error");
    const char* messages[] = {"INFO probe info 7 -1 -2147483648", "WARN (int)m_dwPlayTimer < 0",
                              "ERROR m_dwError = VELKOR_ERROR_CREATEFILE;dwErr=5"};
    ASSERT_EQ(3u, r.output.size());
    ASSERT_EQ(3u, r.traceLog.size());
    for (size_t i = 0; i < 3; ++i) {
        const std::string line = r.traceLog[i], expect = messages[i];
        ASSERT_GE(line.size(), expect.size());
        EXPECT_EQ(expect, line.substr(line.size() - expect.size())) << line;
        const size_t messageLength = expect.size() - expect.find(' ') - 1;
        EXPECT_EQ(std::to_string(messageLength), r.output[i].substr(r.output[i].find(' ') + 1)) << r.output[i];
    }
}

TEST(TraceLoader, WhereTheLibraryIsLookedFor) {
    const struct {
        const char* name;
        Sink sink;
        Place place;
        const char* trace;   // what each trace returns
        const char* loaded;  // whether zyltrace.dll ends up in the process
        const char* events;
    } cases[] = {
        {"no library anywhere", Sink::None, Place::BesideExe, "-1", "0", ""},
        {"beside the exe", Sink::Recording, Place::BesideExe, "1003", "1", "attach\ndetach-free\n"},
        {"only in the current folder", Sink::Recording, Place::CurrentFolder, "-1", "0", ""},
        {"only on PATH", Sink::Recording, Place::PathFolder, "-1", "0", ""},
        // Loaded exactly once although every trace finds no entry; freed at the clean-up.
        {"beside the exe without ZYLTRACE", Sink::WithoutEntry, Place::BesideExe, "-1", "1", "attach\ndetach-free\n"},
    };
    for (const auto& c : cases) {
        ProbeFolders folders;
        ProbeResult r = folders.Run(c.sink, c.place, L"info info loaded info");
        const std::string t = std::string("info ") + c.trace;
        EXPECT_EQ((std::vector<std::string>{t, t, std::string("loaded ") + c.loaded, t}), r.output) << c.name;
        EXPECT_EQ(c.events, r.events) << c.name;
        EXPECT_EQ(c.sink == Sink::Recording && c.place == Place::BesideExe ? 3u : 0u, r.records.size()) << c.name;
        EXPECT_EQ(0u, r.exitCode) << c.name;
    }
}

TEST(TraceLoader, LibraryInstalledAfterTheFirstTraceIsNeverUsed) {
    ProbeFolders folders;
    const std::wstring args = L"info install \"" + BinDir() + L"trace_rec_sink.dll\" \"" + folders.App() +
                              L"\\zyltrace.dll\" info loaded";
    ProbeResult r = folders.Run(Sink::None, Place::BesideExe, args);
    EXPECT_EQ((std::vector<std::string>{"info -1", "install 1", "info -1", "loaded 0"}), r.output);
    EXPECT_TRUE(r.records.empty());
    EXPECT_EQ("", r.events);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folders.App() + L"\\zyltrace.dll").c_str()));
}

TEST(TraceLoader, FirstTraceFromSeveralThreadsLoadsOnce) {
    const int kThreads = 8;
    ProbeFolders folders;
    ProbeResult r = folders.Run(Sink::Recording, Place::BesideExe, L"threads 8 free");
    std::string threads = "threads";
    for (int i = 0; i < kThreads; ++i) threads += " 1001";
    // One FreeLibrary unloads it: it was loaded by one LoadLibraryExW only.
    EXPECT_EQ((std::vector<std::string>{threads, "free 1 loaded 0"}), r.output);
    EXPECT_EQ("attach\ndetach-free\n", r.events);
    std::set<std::string> seen(r.records.begin(), r.records.end());
    ASSERT_EQ(size_t(kThreads), r.records.size());
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(1u, seen.count("level=2 zero1=0 zero2=0 args=" + std::to_string(i) + " format=thread %d")) << i;
}

TEST(TraceLoader, TraceAfterTheCleanUpReturnsMinusOneAndDoesNotReload) {
    ProbeFolders folders;
    ProbeResult r = folders.Run(Sink::Recording, Place::BesideExe, L"late info");
    EXPECT_EQ((std::vector<std::string>{"info 1003", "late -1 loaded 0"}), r.output);
    EXPECT_EQ(1u, r.records.size());
    EXPECT_EQ("attach\ndetach-free\n", r.events);
}
