// zyltrace.dll as a host loads it: the lines it appends to ZYLTRACE_FILE, the
// ZYLTRACE_LEVEL filter, lines of concurrent writers, and the debugger output without a file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testkit/temp_folder_win.h"
#include "zyltrace/zyltrace.h"

namespace {

typedef decltype(&ZYLTRACE) PFN_ZYLTRACE;

std::wstring BinDir() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

void SetEnv(const wchar_t* name, const std::wstring* value) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

// zyltrace.dll loaded with the given environment, unloaded again at the end of the scope so that the
// next load reads the environment afresh.
class LoadedSink {
public:
    LoadedSink(const std::wstring* file, const std::wstring* level) {
        SetEnv(L"ZYLTRACE_FILE", file);
        SetEnv(L"ZYLTRACE_LEVEL", level);
        m_hLib = LoadLibraryW((BinDir() + L"zyltrace.dll").c_str());
        if (m_hLib) m_pfn = reinterpret_cast<PFN_ZYLTRACE>(reinterpret_cast<void*>(GetProcAddress(m_hLib, "ZYLTRACE")));
    }
    ~LoadedSink() {
        if (m_hLib) FreeLibrary(m_hLib);
        SetEnv(L"ZYLTRACE_FILE", nullptr);
        SetEnv(L"ZYLTRACE_LEVEL", nullptr);
    }
    LoadedSink(const LoadedSink&) = delete;
    LoadedSink& operator=(const LoadedSink&) = delete;

    HMODULE Module() const { return m_hLib; }
    bool Ready() const { return m_pfn != nullptr; }

    int operator()(uint32_t level, const wchar_t* format, ...) const {
        va_list args;
        va_start(args, format);
        int r = m_pfn(level, 0, 0, format, args);
        va_end(args);
        return r;
    }

private:
    HMODULE m_hLib = nullptr;
    PFN_ZYLTRACE m_pfn = nullptr;
};

// The lines of a file, each of which must end with "\r\n".
std::vector<std::string> ReadLines(const std::wstring& path) {
    std::string all = CTempFolder::Read(path);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(all.substr(start, end - start));
    EXPECT_EQ(all.size(), start) << "the file does not end with a whole line";
    return lines;
}

struct ParsedLine {
    std::string time, thread, level, message;
};

bool Parse(const std::string& line, ParsedLine& out) {
    static const std::regex shape(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) (\d+) (\S+) (.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, shape)) return false;
    out = {m[1], m[2], m[3], m[4]};
    return true;
}

std::string UtcNow() {
    SYSTEMTIME t;
    GetSystemTime(&t);
    char s[32];
    snprintf(s, sizeof s, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
             t.wMilliseconds);
    return s;
}

}  // namespace

TEST(ZyltraceDll, WritesOneLinePerCall) {
    CTempFolder dir;
    std::wstring file = dir.File(L"trace.log");
    const struct {
        uint32_t level;
        const wchar_t* format;
        int a, b;
        const char* levelName;
        const char* message;
    } cases[] = {
        {2, L"CreateScreenCapture, hCapWnd = %d", 65552, 0, "INFO", "CreateScreenCapture, hCapWnd = 65552"},
        {4, L"(int)m_dwPlayTimer < 0", 1, 2, "WARN", "(int)m_dwPlayTimer < 0"},
        {8, L"m_dwError = VELKOR_ERROR_CREATEFILE;dwErr=%d", -2147483647 - 1, 0, "ERROR",
         "m_dwError = VELKOR_ERROR_CREATEFILE;dwErr=-2147483648"},
        {16, L"%d%% of %d", 50, -1, "16", "50% of -1"},
        {0, L"100% %x", 0, 0, "0", "100% %x"},
    };
    std::string before, after;
    {
        LoadedSink sink(&file, nullptr);
        ASSERT_TRUE(sink.Ready());
        before = UtcNow();
        for (const auto& c : cases) EXPECT_EQ(int(strlen(c.message)), sink(c.level, c.format, c.a, c.b)) << c.message;
        after = UtcNow();
    }
    std::vector<std::string> lines = ReadLines(file);
    ASSERT_EQ(std::size(cases), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ParsedLine p;
        ASSERT_TRUE(Parse(lines[i], p)) << lines[i];
        EXPECT_EQ(cases[i].levelName, p.level);
        EXPECT_EQ(cases[i].message, p.message);
        EXPECT_EQ(std::to_string(GetCurrentThreadId()), p.thread);
        EXPECT_LE(before, p.time);
        EXPECT_GE(after, p.time);
    }
}

TEST(ZyltraceDll, AppendsToAnExistingFile) {
    CTempFolder dir;
    std::wstring file = dir.File(L"trace.log");
    for (int run = 0; run < 2; ++run) {
        LoadedSink sink(&file, nullptr);
        ASSERT_TRUE(sink.Ready());
        sink(2, L"run %d", run);
    }
    std::vector<std::string> lines = ReadLines(file);
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" INFO run 0"));
    EXPECT_NE(std::string::npos, lines[1].find(" INFO run 1"));
}

TEST(ZyltraceDll, LevelFilter) {
    const struct {
        const wchar_t* value;  // null: variable not set
        const char* kept;      // the levels that reach the file
    } cases[] = {
        {nullptr, "2 4 8 16 "}, {L"0", "2 4 8 16 "}, {L"4", "4 8 16 "}, {L"8", "8 16 "},
        {L"9", "16 "},          {L"WARN", "2 4 8 16 "},
    };
    for (const auto& c : cases) {
        CTempFolder dir;
        std::wstring file = dir.File(L"trace.log");
        std::wstring value = c.value ? c.value : L"";
        {
            LoadedSink sink(&file, c.value ? &value : nullptr);
            ASSERT_TRUE(sink.Ready());
            for (uint32_t level : {2u, 4u, 8u, 16u}) {
                bool kept = std::string(c.kept).find(std::to_string(level) + " ") != std::string::npos;
                int length = int(("L=" + std::to_string(level)).size());
                EXPECT_EQ(kept ? length : 0, sink(level, L"L=%d", level)) << "level " << level;
            }
        }
        std::string seen;
        for (const std::string& line : ReadLines(file)) seen += line.substr(line.find(" L=") + 3) + " ";
        EXPECT_EQ(c.kept, seen) << (c.value ? testing::PrintToString(std::wstring(c.value)) : "unset");
    }
}

TEST(ZyltraceDll, Utf8MessagesLongMessagesAndNullFormat) {
    CTempFolder dir;
    std::wstring file = dir.File(L"trace.log");
    std::wstring longFormat(3000, L'y');
    {
        LoadedSink sink(&file, nullptr);
        ASSERT_TRUE(sink.Ready());
        EXPECT_EQ(10, sink(2, L"Gr\u00fc\u00dfe \u20ac \U0001F600"));  // the emoji is two UTF-16 units
        EXPECT_EQ(1023, sink(2, longFormat.c_str()));
        EXPECT_EQ(-1, sink(2, nullptr));
    }
    std::vector<std::string> lines = ReadLines(file);
    ASSERT_EQ(2u, lines.size());
    ParsedLine p;
    ASSERT_TRUE(Parse(lines[0], p));
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", p.message);
    ASSERT_TRUE(Parse(lines[1], p));
    EXPECT_EQ(std::string(1023, 'y'), p.message);
}

// Several threads write at once: every line arrives whole, exactly once, in each writer's order.
TEST(ZyltraceDll, ConcurrentWritersLeaveWholeLines) {
    CTempFolder dir;
    std::wstring file = dir.File(L"trace.log");
    const int kThreads = 8, kLines = 400;
    const std::wstring padding(150, L'p');
    const std::wstring format = L"writer %d line %d " + padding;
    {
        LoadedSink sink(&file, nullptr);
        ASSERT_TRUE(sink.Ready());
        std::atomic<bool> go{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < kThreads; ++w) {
            writers.emplace_back([&, w] {
                while (!go) std::this_thread::yield();
                for (int i = 0; i < kLines; ++i) sink(2, format.c_str(), w, i);
            });
        }
        go = true;
        for (auto& t : writers) t.join();
    }
    std::vector<std::string> lines = ReadLines(file);
    ASSERT_EQ(size_t(kThreads * kLines), lines.size());
    const std::string tail(padding.begin(), padding.end());
    std::vector<int> next(kThreads, 0);
    std::set<std::string> threadIds;
    for (const std::string& line : lines) {
        ParsedLine p;
        ASSERT_TRUE(Parse(line, p)) << line;
        int w = -1, i = -1;
        char rest[200] = {};
        ASSERT_EQ(3, sscanf(p.message.c_str(), "writer %d line %d %199s", &w, &i, rest)) << line;
        ASSERT_TRUE(w >= 0 && w < kThreads) << line;
        EXPECT_EQ(tail, rest) << line;
        EXPECT_EQ(next[w], i) << "lines of one writer out of order or missing: " << line;
        next[w] = i + 1;
        threadIds.insert(p.thread);
    }
    EXPECT_EQ(size_t(kThreads), threadIds.size());
}

namespace {

// Receives what OutputDebugString sends to a debug monitor (the DBWIN buffer protocol).
class DebugMonitor {
public:
    DebugMonitor() {
        m_hMutex = CreateMutexW(nullptr, FALSE, L"DBWinMutex");
        m_hBufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
        m_hDataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
        m_hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
        m_pView = m_hMapping ? static_cast<const char*>(MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, 4096)) : nullptr;
        if (m_pView && m_hBufferReady && m_hDataReady) m_reader = std::thread([this] { Run(); });
    }
    ~DebugMonitor() {
        m_stop = true;
        if (m_reader.joinable()) m_reader.join();
        if (m_pView) UnmapViewOfFile(m_pView);
        for (HANDLE h : {m_hMapping, m_hDataReady, m_hBufferReady, m_hMutex})
            if (h) CloseHandle(h);
    }
    bool Ready() const { return m_reader.joinable(); }
    // Waits up to a few seconds for a message of this process that contains text.
    std::string WaitFor(const std::string& text) {
        for (int i = 0; i < 300; ++i) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const std::string& m : m_messages)
                    if (m.find(text) != std::string::npos) return m;
            }
            Sleep(10);
        }
        return "";
    }

private:
    void Run() {
        SetEvent(m_hBufferReady);
        while (!m_stop) {
            if (WaitForSingleObject(m_hDataReady, 20) != WAIT_OBJECT_0) continue;
            DWORD pid = *reinterpret_cast<const DWORD*>(m_pView);
            std::string text(m_pView + sizeof(DWORD), strnlen(m_pView + sizeof(DWORD), 4096 - sizeof(DWORD)));
            if (pid == GetCurrentProcessId()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_messages.push_back(text);
            }
            SetEvent(m_hBufferReady);
        }
    }

    HANDLE m_hMutex = nullptr, m_hBufferReady = nullptr, m_hDataReady = nullptr, m_hMapping = nullptr;
    const char* m_pView = nullptr;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::thread m_reader;
};

}  // namespace

// Without a usable ZYLTRACE_FILE the lines go to the debugger output.
TEST(ZyltraceDll, DebuggerOutputWithoutAFile) {
    DebugMonitor monitor;
    ASSERT_TRUE(monitor.Ready());
    CTempFolder dir;
    const std::wstring unopenable = dir.File(L"no-such-folder\\trace.log");
    const struct {
        const wchar_t* name;
        const std::wstring* file;
    } cases[] = {{L"unset", nullptr}, {L"unopenable", &unopenable}};
    for (const auto& c : cases) {
        LoadedSink sink(c.file, nullptr);
        ASSERT_TRUE(sink.Ready());
        EXPECT_EQ(19, sink(4, L"debug output case %d", int(c.file != nullptr)));
        std::string expect = "debug output case " + std::to_string(c.file != nullptr) + "\r\n";
        std::string seen = monitor.WaitFor(expect);
        ParsedLine p;
        ASSERT_TRUE(Parse(seen.substr(0, seen.size() - 2), p)) << "nothing seen for " << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ("WARN", p.level);
        EXPECT_EQ(std::to_string(GetCurrentThreadId()), p.thread);
    }
}
