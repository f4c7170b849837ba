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
        BoundedCopy(buf, c.capacity, c.src.c_str());
        EXPECT_EQ(c.expect, std::wstring(buf)) << "capacity " << c.capacity;
    }
}

TEST(BoundedPaths, AppendCutsAndTerminates) {
    wchar_t buf[8] = L"abc";
    BoundedAppend(buf, 8, L"\\");
    BoundedAppend(buf, 8, L"defgh");
    EXPECT_EQ(std::wstring(L"abc\\def"), std::wstring(buf));
    BoundedAppend(buf, 8, L"zz");
    EXPECT_EQ(std::wstring(L"abc\\def"), std::wstring(buf));
}

TEST(BoundedPaths, A300CharacterPathKeeps259) {
    std::wstring longPath(300, L'a');
    wchar_t buf[260];
    BoundedCopy(buf, 260, longPath.c_str());
    EXPECT_EQ(longPath.substr(0, 259), std::wstring(buf));
}
