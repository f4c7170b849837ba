// One output line of the trace sink:
//     2026-12-31T06:23:04.123Z 1234 WARN message\r\n
// UTC time with milliseconds, thread id, level name (INFO 2, WARN 4, ERROR 8, other levels as
// their number), the message in UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>

#include "zyltrace/trace_format.h"

struct TraceTime {
    uint16_t year, month, day, hour, minute, second, milliseconds;
};

// Room for the longest line: the prefix and a whole message of up to 3 bytes per unit.
constexpr size_t kTraceLineBytes = 64 + 3 * kTraceMessageChars;

// Writes the line into out and returns its length in bytes (no terminator). A line longer than
// capacity is cut at a character boundary of the message and still ends with "\r\n".
size_t ComposeTraceLine(char* out, size_t capacity, const TraceTime& time, uint32_t threadId, uint32_t level,
                        const wchar_t* message);

// The value of ZYLTRACE_LEVEL: a decimal number (saturated at 4294967295). A missing, empty or
// non-decimal value gives 0, which keeps every level.
uint32_t ParseTraceLevel(const wchar_t* text);
