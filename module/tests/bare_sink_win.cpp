// A stand-in for zyltrace.dll without the entry ZYLTRACE: it exports only "zyltrace" (lowercase),
// which a loader looking up the exact name must not find. A call would show in TRACE_SINK_RECORDS.
#include <windows.h>

#include <cstdarg>
#include <cstdint>

#include "module/tests/sink_events_win.h"

extern "C" int __cdecl zyltrace(uint32_t, uint32_t, uint32_t, const wchar_t*, va_list) {
    static const char kCalled[] = "zyltrace called\n";
    AppendToFileNamedBy(L"TRACE_SINK_RECORDS", kCalled, sizeof kCalled - 1);
    return 0;
}
