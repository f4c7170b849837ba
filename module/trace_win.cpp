// TraceV on Windows: forwards to ZYLTRACE of zyltrace.dll, loaded once on the first trace.
#include <windows.h>

#include <stdlib.h>

#include "module/trace.h"

namespace {

typedef int(__cdecl* PFN_ZYLTRACE)(uint32_t level, uint32_t zero1, uint32_t zero2, const wchar_t* format,
                                   va_list args);

class CTraceLibrary {
public:
    HMODULE m_hTraceLib = nullptr;
    PFN_ZYLTRACE m_pfnTrace = nullptr;

    void Load() {
        // Only the application folder, System32 and folders the host added: never the current
        // folder or PATH, where a planted DLL would run inside the host.
        m_hTraceLib = LoadLibraryExW(L"zyltrace.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (m_hTraceLib)
            m_pfnTrace = reinterpret_cast<PFN_ZYLTRACE>(
                reinterpret_cast<void*>(GetProcAddress(m_hTraceLib, "ZYLTRACE")));
    }

    void CleanUp() {
        // The entry goes first, so that a late trace returns -1 instead of calling a freed library.
        InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&m_pfnTrace), nullptr);
        if (m_hTraceLib) {
            FreeLibrary(m_hTraceLib);
            m_hTraceLib = nullptr;
        }
    }
};

CTraceLibrary g_TraceLibrary;   // trivially constructed: its fields start null before any code runs
INIT_ONCE g_TraceOnce = INIT_ONCE_STATIC_INIT;

void CleanUpTraceLibrary() { g_TraceLibrary.CleanUp(); }

BOOL CALLBACK ConstructTraceLibrary(PINIT_ONCE, PVOID, PVOID*) {
    g_TraceLibrary.Load();
    atexit(CleanUpTraceLibrary);  // runs when this module is unloaded or the process ends
    return TRUE;
}

}  // namespace

int TraceV(uint32_t level, const wchar_t* format, va_list args) {
    InitOnceExecuteOnce(&g_TraceOnce, ConstructTraceLibrary, nullptr, nullptr);
    PFN_ZYLTRACE trace = g_TraceLibrary.m_pfnTrace;
    if (!trace) return -1;
    return trace(level, 0, 0, format, args);
}
