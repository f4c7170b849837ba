#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "zyltrace/trace_line.h"
#include "zyltrace/utf8.h"

namespace {

const TraceTime kTime = {2026, 1, 2, 3, 4, 5, 6};

std::string Compose(uint32_t level, const wchar_t* message, size_t capacity = kTraceLineBytes) {
    std::string out(capacity + 1, '#');
    size_t n = ComposeTraceLine(&out[0], capacity, kTime, 77, level, message);
    EXPECT_EQ('#', out[capacity]) << "wrote past capacity " << capacity;
    return out.substr(0, n);
}

std::string Utf8(const std::wstring& text, size_t capacity = 64) {
    std::string out(capacity + 1, '#');
    size_t n = EncodeUtf8(&out[0], capacity, text.c_str());
    EXPECT_EQ('#', out[capacity]);
    return out.substr(0, n);
}

}  // namespace

TEST(TraceLine, PrefixAndLevelNames) {
    const struct {
        uint32_t level;
        const char* expect;
    } cases[] = {
        {2, "2026-01-02T03:04:05.006Z 77 INFO hello\r\n"},
        {4, "2026-01-02T03:04:05.006Z 77 WARN hello\r\n"},
        {8, "2026-01-02T03:04:05.006Z 77 ERROR hello\r\n"},
        {0, "2026-01-02T03:04:05.006Z 77 0 hello\r\n"},
        {16, "2026-01-02T03:04:05.006Z 77 16 hello\r\n"},
        {UINT32_MAX, "2026-01-02T03:04:05.006Z 77 4294967295 hello\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expect, Compose(c.level, L"hello"));
}

TEST(TraceLine, FullWidthFieldsAndEmptyMessage) {
    const TraceTime t = {1999, 12, 31, 23, 59, 59, 999};
    char out[128];
    size_t n = ComposeTraceLine(out, sizeof out, t, UINT32_MAX, 2, L"");
    EXPECT_EQ("1999-12-31T23:59:59.999Z 4294967295 INFO \r\n", std::string(out, n));
}

TEST(TraceLine, MessageInUtf8) {
    const struct {
        std::wstring text;
        std::string expect;
    } cases[] = {
        {L"abc", "abc"},
        {L"\u00e9", "\xC3\xA9"},
        {L"\u20ac", "\xE2\x82\xAC"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},  // one unit here or a surrogate pair on Windows
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {std::wstring{wchar_t(0xD800), L'x'}, "\xEF\xBF\xBDx"},   // high surrogate without its pair
        {std::wstring{wchar_t(0xDC00)}, "\xEF\xBF\xBD"},          // low surrogate alone
        {std::wstring{L'a', wchar_t(0xD800)}, "a\xEF\xBF\xBD"},   // high surrogate at the end
        {L"\u007f\u0080\u07ff\u0800\uffff", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expect, Utf8(c.text)) << testing::PrintToString(c.text);
}

TEST(TraceLine, Utf8NeverSplitsACharacter) {
    EXPECT_EQ("ab", Utf8(L"ab\u20ac", 4));
    EXPECT_EQ("ab\xE2\x82\xAC", Utf8(L"ab\u20ac", 5));
    EXPECT_EQ("", Utf8(L"\U0001F600", 3));
    EXPECT_EQ("", Utf8(L"x", 0));
}

TEST(TraceLine, LongestMessageFitsWhole) {
    std::wstring longest(kTraceMessageChars - 1, L'\u20ac');
    std::string line = Compose(8, longest.c_str());
    EXPECT_EQ(0u, line.compare(line.size() - 2, 2, "\r\n"));
    EXPECT_EQ(3 * longest.size(), line.size() - std::string("2026-01-02T03:04:05.006Z 77 ERROR \r\n").size());
}

TEST(TraceLine, CutLineStillEndsTheLine) {
    const std::string prefix = "2026-01-02T03:04:05.006Z 77 INFO ";
    const struct {
        size_t capacity;
        std::string expect;
    } cases[] = {
        {prefix.size() + 2 + 4, prefix + "ab\r\n"},       // the euro sign (3 bytes) does not fit in 2
        {prefix.size() + 2 + 5, prefix + "ab\xE2\x82\xAC\r\n"},
        {10, prefix.substr(0, 8) + "\r\n"},
        {2, "\r\n"},
        {1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expect, Compose(2, L"ab\u20acz", c.capacity)) << c.capacity;
}

TEST(TraceLine, LevelFromTheEnvironmentValue) {
    const struct {
        const wchar_t* text;
        uint32_t expect;
    } cases[] = {
        {nullptr, 0}, {L"", 0}, {L"0", 0}, {L"4", 4}, {L"8", 8}, {L"0010", 10}, {L"4294967295", UINT32_MAX},
        {L"99999999999", UINT32_MAX}, {L"4x", 0}, {L"-1", 0}, {L" 4", 0}, {L"WARN", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expect, ParseTraceLevel(c.text)) << (c.text ? testing::PrintToString(std::wstring(c.text)) : "null");
}
