// TraceV for the native build of the portable code: keeps the formatted lines in memory so that
// tests can read what was traced.
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "module/trace.h"
#include "module/trace_record.h"

namespace {
std::mutex g_mutex;
std::vector<TraceLine> g_lines;
}  // namespace

int TraceV(uint32_t level, const wchar_t* format, va_list args) {
    wchar_t text[1024];
    int n = vswprintf(text, sizeof text / sizeof text[0], format, args);
    if (n < 0) text[sizeof text / sizeof text[0] - 1] = 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back({level, text});
    return n;
}

std::vector<TraceLine> TakeTraceLines() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<TraceLine> out;
    out.swap(g_lines);
    return out;
}
