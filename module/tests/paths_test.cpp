#include <gtest/gtest.h>

#include <string>

#include "module/paths.h"

TEST(BoundedPaths, CopyCutsAtCapacityMinusOne) {
    const struct {
        std::wstring src;
        size_t capacity;
        std::wstring expect;
    } cases[] = {
        {L"abc", 10, L"abc"},
        {L"abcdef", 4, L"abc"},
        {L"", 4, L""},
        {L"x", 1, L""},
    };
    for (const auto& c : cases) {
        wchar_t buf[16];
        for (auto& ch : buf) ch = L'#';
        EXPECT_EQ(c.expect == c.src, BoundedCopy(buf, c.capacity, c.src.c_str())) << "capacity " << c.capacity;
        EXPECT_EQ(c.expect, std::wstring(buf)) << "capacity " << c.capacity;
    }
}

TEST(BoundedPaths, AppendCutsAndTerminates) {
    wchar_t buf[8] = L"abc";
    EXPECT_TRUE(BoundedAppend(buf, 8, L"\\"));
    EXPECT_FALSE(BoundedAppend(buf, 8, L"defgh"));
    EXPECT_EQ(std::wstring(L"abc\\def"), std::wstring(buf));
    EXPECT_FALSE(BoundedAppend(buf, 8, L"zz"));
    EXPECT_EQ(std::wstring(L"abc\\def"), std::wstring(buf));
    EXPECT_TRUE(BoundedAppend(buf, 8, L""));  // nothing to append always fits
}

TEST(BoundedPaths, A300CharacterPathKeeps259) {
    std::wstring longPath(300, L'a');
    wchar_t buf[260];
    EXPECT_FALSE(BoundedCopy(buf, 260, longPath.c_str()));
    EXPECT_EQ(longPath.substr(0, 259), std::wstring(buf));
}

TEST(BoundedPaths, TheResultTellsWhetherTheWholeSourceFitted) {
    // 259 characters fill a 260-unit buffer exactly; 260 do not.
    wchar_t buf[260];
    EXPECT_TRUE(BoundedCopy(buf, 260, std::wstring(259, L'a').c_str()));
    EXPECT_FALSE(BoundedCopy(buf, 260, std::wstring(260, L'a').c_str()));
    EXPECT_TRUE(BoundedCopy(buf, 260, std::wstring(247, L'd').c_str()));
    EXPECT_TRUE(BoundedAppend(buf, 260, L"\\output1.rgb"));  // 247 + 12 = 259
    EXPECT_EQ(259u, std::wstring(buf).size());
    EXPECT_TRUE(BoundedCopy(buf, 260, std::wstring(248, L'd').c_str()));
    EXPECT_FALSE(BoundedAppend(buf, 260, L"\\output1.rgb"));  // 260: cut at 259
    EXPECT_EQ(std::wstring(248, L'd') + L"\\output1.rg", std::wstring(buf));
    EXPECT_TRUE(BoundedCopy(buf, 260, nullptr));  // a null source copies as an empty one
    EXPECT_EQ(std::wstring(), std::wstring(buf));
}

TEST(BoundedPaths, AppendToAnUnterminatedBufferIsACut) {
    wchar_t buf[4] = {L'a', L'b', L'c', L'd'};
    EXPECT_FALSE(BoundedAppend(buf, 4, L""));
    EXPECT_EQ(std::wstring(L"abc"), std::wstring(buf));
}
