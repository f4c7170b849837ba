// ZYLTRACE on Windows: the output (file or debugger) and the level filter, both taken from the
// environment at the first call, and the write of each line.
#include <windows.h>

#include "zyltrace/trace_format.h"
#include "zyltrace/trace_line.h"
#include "zyltrace/zyltrace.h"

namespace {

// Owns the output file for the life of the loaded library.
class OutputFile {
public:
    ~OutputFile() {
        if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    }
    void Open(const wchar_t* path) {
        // Append-only access: every WriteFile lands at the end of the file as one piece, so lines
        // of several processes writing the same file never mix.
        m_hFile = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    HANDLE Handle() const { return m_hFile; }

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

OutputFile g_output;
uint32_t g_minLevel = 0;
INIT_ONCE g_configOnce = INIT_ONCE_STATIC_INIT;
// One write at a time within the process: Wine implements append-only writes as "find the end,
// write there", and concurrent writes through one handle then overwrite each other.
SRWLOCK g_writeLock = SRWLOCK_INIT;

BOOL CALLBACK ReadConfig(PINIT_ONCE, PVOID, PVOID*) {
    wchar_t value[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"ZYLTRACE_LEVEL", value, MAX_PATH);
    if (n > 0 && n < MAX_PATH) g_minLevel = ParseTraceLevel(value);
    n = GetEnvironmentVariableW(L"ZYLTRACE_FILE", value, MAX_PATH);
    if (n > 0 && n < MAX_PATH) g_output.Open(value);
    return TRUE;
}

void WriteLine(const char* line, size_t bytes) {
    if (g_output.Handle() != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        AcquireSRWLockExclusive(&g_writeLock);
        WriteFile(g_output.Handle(), line, static_cast<DWORD>(bytes), &written, nullptr);
        ReleaseSRWLockExclusive(&g_writeLock);
        return;
    }
    wchar_t wide[kTraceLineBytes + 1];
    int units = MultiByteToWideChar(CP_UTF8, 0, line, static_cast<int>(bytes), wide, kTraceLineBytes);
    wide[units > 0 ? units : 0] = 0;
    OutputDebugStringW(wide);
}

}  // namespace

extern "C" int __cdecl ZYLTRACE(uint32_t level, uint32_t, uint32_t, const wchar_t* format, va_list args) {
    if (!format) return -1;
    InitOnceExecuteOnce(&g_configOnce, ReadConfig, nullptr, nullptr);
    if (level < g_minLevel) return 0;

    wchar_t message[kTraceMessageChars];
    VaListArgs source(args);
    size_t length = FormatTrace(message, kTraceMessageChars, format, source);

    SYSTEMTIME now;
    GetSystemTime(&now);
    const TraceTime time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
    char line[kTraceLineBytes];
    size_t bytes = ComposeTraceLine(line, sizeof line, time, GetCurrentThreadId(), level, message);
    WriteLine(line, bytes);
    return static_cast<int>(length);
}
