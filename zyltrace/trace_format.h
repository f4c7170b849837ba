// Formatting of a trace message: a wide format whose conversions are %d (a signed 32-bit value)
// and %% (a percent sign). A % followed by anything else, or ending the format, is copied as it
// stands and reads no argument. The output is bounded by its capacity.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Size of the message buffer of one trace line, terminator included.
constexpr size_t kTraceMessageChars = 1024;

// Hands out the arguments of the %d conversions, one per conversion, in order.
class TraceArgSource {
public:
    virtual int32_t NextInt() = 0;

protected:
    ~TraceArgSource() = default;
};

// The arguments of a va_list; reads its own copy, so the caller's list is left where it was.
class VaListArgs final : public TraceArgSource {
public:
    explicit VaListArgs(va_list args) { va_copy(m_args, args); }
    ~VaListArgs() { va_end(m_args); }
    VaListArgs(const VaListArgs&) = delete;
    VaListArgs& operator=(const VaListArgs&) = delete;
    int32_t NextInt() override { return va_arg(m_args, int32_t); }

private:
    va_list m_args;
};

// Writes the formatted message into out (capacity units, always terminated when capacity > 0)
// and returns the number of characters written. Output that does not fit is cut at capacity - 1;
// formatting stops at the cut, so no argument after it is read. A null format gives "".
size_t FormatTrace(wchar_t* out, size_t capacity, const wchar_t* format, TraceArgSource& args);
