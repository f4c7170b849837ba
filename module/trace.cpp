#include "module/trace.h"

int TraceInfo(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int r = TraceV(TRACE_INFO, format, args);
    va_end(args);
    return r;
}

int TraceWarning(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int r = TraceV(TRACE_WARNING, format, args);
    va_end(args);
    return r;
}

int TraceError(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int r = TraceV(TRACE_ERROR, format, args);
    va_end(args);
    return r;
}
