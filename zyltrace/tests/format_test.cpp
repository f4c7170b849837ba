#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <string>
#include <vector>

#include "zyltrace/trace_format.h"

namespace {

// Hands out a fixed list and counts every read, including reads past its end.
class CountingArgs final : public TraceArgSource {
public:
    explicit CountingArgs(std::vector<int32_t> values) : m_values(std::move(values)) {}
    int32_t NextInt() override {
        size_t i = m_reads++;
        return i < m_values.size() ? m_values[i] : 999;
    }
    size_t Reads() const { return m_reads; }

private:
    std::vector<int32_t> m_values;
    size_t m_reads = 0;
};

std::wstring FormatVa(size_t capacity, const wchar_t* format, ...) {
    std::vector<wchar_t> out(capacity + 1, L'#');
    va_list args;
    va_start(args, format);
    VaListArgs source(args);
    size_t n = FormatTrace(out.data(), capacity, format, source);
    va_end(args);
    EXPECT_EQ(L'#', out[capacity]) << "wrote past its capacity";
    return std::wstring(out.data(), n);
}

}  // namespace

TEST(TraceFormat, ConversionsTable) {
    const struct {
        const wchar_t* format;
        std::vector<int32_t> args;
        const wchar_t* expect;
        size_t reads;
    } cases[] = {
        {L"plain text", {}, L"plain text", 0},
        {L"", {}, L"", 0},
        {L"%d", {0}, L"0", 1},
        {L"x=%d", {42}, L"x=42", 1},
        {L"%d", {-7}, L"-7", 1},
        {L"%d", {INT_MAX}, L"2147483647", 1},
        {L"%d", {INT_MIN}, L"-2147483648", 1},
        {L"%d%d,%d", {1, -2, 30}, L"1-2,30", 3},
        {L"100%%", {}, L"100%", 0},
        {L"%%d", {}, L"%d", 0},
        {L"%%%d", {5}, L"%5", 1},
        {L"stray %", {}, L"stray %", 0},
        {L"%x and %d", {9}, L"%x and 9", 1},
        {L"%5d|%s|%ld", {}, L"%5d|%s|%ld", 0},
        {L"% d", {}, L"% d", 0},
        // An argument list the format does not read, like a warning without arguments.
        {L"(int)m_dwPlayTimer < 0", {11, 22}, L"(int)m_dwPlayTimer < 0", 0},
        // Fewer arguments than conversions: exactly as many reads as the format asks.
        {L"a=%d b=%d", {1}, L"a=1 b=999", 2},
    };
    for (const auto& c : cases) {
        CountingArgs args(c.args);
        wchar_t out[64];
        size_t n = FormatTrace(out, 64, c.format, args);
        EXPECT_EQ(std::wstring(c.expect), std::wstring(out)) << "format " << testing::PrintToString(std::wstring(c.format));
        EXPECT_EQ(std::wstring(c.expect).size(), n);
        EXPECT_EQ(c.reads, args.Reads()) << "format " << testing::PrintToString(std::wstring(c.format));
    }
}

TEST(TraceFormat, CutsAtCapacityAndStopsReading) {
    const struct {
        const wchar_t* format;
        size_t capacity;
        const wchar_t* expect;
        size_t reads;
    } cases[] = {
        {L"abcdef", 4, L"abc", 0},
        {L"abc", 4, L"abc", 0},
        {L"%d", 4, L"-21", 1},          // INT_MIN cut inside its digits
        {L"ab%d%d%d", 3, L"ab", 0},     // full before the first conversion: nothing read
        {L"a%dbc%d", 4, L"a-2", 1},
        {L"100%%", 4, L"100", 0},
        {L"abc", 1, L"", 0},
    };
    for (const auto& c : cases) {
        CountingArgs args({INT_MIN, INT_MIN, INT_MIN});
        wchar_t out[16];
        for (auto& ch : out) ch = L'#';
        size_t n = FormatTrace(out, c.capacity, c.format, args);
        EXPECT_EQ(std::wstring(c.expect), std::wstring(out, n)) << "capacity " << c.capacity;
        EXPECT_EQ(L'\0', out[n]);
        EXPECT_EQ(L'#', out[c.capacity]) << "wrote past capacity " << c.capacity;
        EXPECT_EQ(c.reads, args.Reads()) << "capacity " << c.capacity;
    }
}

TEST(TraceFormat, LongOutputIsCutToTheMessageBuffer) {
    std::wstring format(3 * kTraceMessageChars, L'x');
    format += L"%d";
    CountingArgs args({1});
    std::vector<wchar_t> out(kTraceMessageChars + 1, L'#');
    size_t n = FormatTrace(out.data(), kTraceMessageChars, format.c_str(), args);
    EXPECT_EQ(kTraceMessageChars - 1, n);
    EXPECT_EQ(std::wstring(kTraceMessageChars - 1, L'x'), std::wstring(out.data()));
    EXPECT_EQ(L'#', out[kTraceMessageChars]);
    EXPECT_EQ(0u, args.Reads());
}

TEST(TraceFormat, ZeroCapacityAndNullFormat) {
    CountingArgs args({1});
    wchar_t out[2] = {L'#', L'#'};
    EXPECT_EQ(0u, FormatTrace(out, 0, L"%d", args));
    EXPECT_EQ(L'#', out[0]);
    EXPECT_EQ(0u, FormatTrace(out, 2, nullptr, args));
    EXPECT_EQ(L'\0', out[0]);
    EXPECT_EQ(0u, args.Reads());
}

TEST(TraceFormat, ReadsAVaListOfInts) {
    EXPECT_EQ(L"1,-2,-2147483648,2147483647", FormatVa(64, L"%d,%d,%d,%d", 1, -2, INT_MIN, INT_MAX));
    EXPECT_EQ(L"h=-1", FormatVa(64, L"h=%d", static_cast<int32_t>(0xFFFFFFFFu)));
    EXPECT_EQ(L"5 %", FormatVa(64, L"%d %", 5));
    EXPECT_EQ(L"12", FormatVa(3, L"%d%d", 123, 456));
}
