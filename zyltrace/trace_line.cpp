#include "zyltrace/trace_line.h"

#include <cstdio>

#include "zyltrace/utf8.h"

namespace {

void LevelName(char (&name)[12], uint32_t level) {
    switch (level) {
    case 2: std::snprintf(name, sizeof name, "INFO"); break;
    case 4: std::snprintf(name, sizeof name, "WARN"); break;
    case 8: std::snprintf(name, sizeof name, "ERROR"); break;
    default: std::snprintf(name, sizeof name, "%lu", static_cast<unsigned long>(level)); break;
    }
}

}  // namespace

size_t ComposeTraceLine(char* out, size_t capacity, const TraceTime& time, uint32_t threadId, uint32_t level,
                        const wchar_t* message) {
    static const char kEnd[] = "\r\n";
    const size_t endLen = sizeof kEnd - 1;
    char prefix[64];
    char name[12];
    LevelName(name, level);
    int p = std::snprintf(prefix, sizeof prefix, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ %lu %s ", unsigned(time.year),
                          unsigned(time.month), unsigned(time.day), unsigned(time.hour), unsigned(time.minute),
                          unsigned(time.second), unsigned(time.milliseconds), static_cast<unsigned long>(threadId),
                          name);
    size_t prefixLen = p < 0 ? 0 : static_cast<size_t>(p);
    if (prefixLen > sizeof prefix - 1) prefixLen = sizeof prefix - 1;
    if (capacity < endLen) return 0;

    size_t n = 0;
    for (size_t i = 0; i < prefixLen && n + endLen < capacity; ++i) out[n++] = prefix[i];
    n += EncodeUtf8(out + n, capacity - endLen - n, message);
    for (size_t i = 0; i < endLen; ++i) out[n++] = kEnd[i];
    return n;
}

uint32_t ParseTraceLevel(const wchar_t* text) {
    if (!text || !*text) return 0;
    uint64_t value = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p < L'0' || *p > L'9') return 0;
        value = value * 10 + static_cast<uint64_t>(*p - L'0');
        if (value > UINT32_MAX) value = UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}
