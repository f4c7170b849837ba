// DllMain of the test sinks: writes "attach", "detach-free" (FreeLibrary) or "detach-exit"
// (process end) to the file named by TRACE_SINK_EVENTS, so that a test sees how often and how
// long the sink was loaded.
#include <windows.h>

#include <cstring>

#include "module/tests/sink_events_win.h"

namespace {
SRWLOCK g_appendLock = SRWLOCK_INIT;

void NoteEvent(const char* event) { AppendToFileNamedBy(L"TRACE_SINK_EVENTS", event, strlen(event)); }
}  // namespace

void AppendToFileNamedBy(const wchar_t* variable, const char* text, size_t length) {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(variable, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    AcquireSRWLockExclusive(&g_appendLock);
    HANDLE h = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(h, text, static_cast<DWORD>(length), &written, nullptr);
        CloseHandle(h);
    }
    ReleaseSRWLockExclusive(&g_appendLock);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) NoteEvent("attach\n");
    if (reason == DLL_PROCESS_DETACH) NoteEvent(reserved ? "detach-exit\n" : "detach-free\n");
    return TRUE;
}
