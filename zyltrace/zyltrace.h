// zyltrace.dll: the trace sink. One export, ZYLTRACE, with the C calling convention.
//
// ZYLTRACE(level, 0, 0, format, args) formats the wide format (conversions: %d over 32-bit
// arguments and %%; anything else after a % is kept literally) into a message of at most 1023
// characters (longer output is cut) and writes one UTF-8 line
//     2026-12-31T06:23:04.123Z <thread id> <INFO|WARN|ERROR|level number> <message>\r\n
// to the file named by the environment variable ZYLTRACE_FILE (appended, one write per line), or
// without it (or when that file cannot be opened) to OutputDebugStringW. ZYLTRACE_LEVEL (decimal)
// is the lowest level kept; lower levels are dropped. Both variables are read once, at the first
// call after the library is loaded.
// Returns the number of characters of the message written, 0 for a dropped level, -1 for a null
// format. Safe to call from any number of threads.
#pragma once
#include <cstdarg>
#include <cstdint>

#if defined(_WIN32)
#define ZYLTRACE_CDECL __cdecl
#else
#define ZYLTRACE_CDECL
#endif

extern "C" int ZYLTRACE_CDECL ZYLTRACE(uint32_t level, uint32_t zero1, uint32_t zero2, const wchar_t* format,
                                       va_list args);
