// Trace operations of the whole library. The format is a wide printf format whose only conversion
// is %d; every argument is a 32-bit value. Levels: info 2, warning 4, error 8. The result is the
// sink's, or -1 without a sink; no caller depends on it.
#pragma once
#include <cstdarg>
#include <cstdint>

enum : uint32_t { TRACE_INFO = 2, TRACE_WARNING = 4, TRACE_ERROR = 8 };

int TraceV(uint32_t level, const wchar_t* format, va_list args);
int TraceInfo(const wchar_t* format, ...);
int TraceWarning(const wchar_t* format, ...);
int TraceError(const wchar_t* format, ...);
