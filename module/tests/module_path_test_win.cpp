// BuildModulePath on this test program's own path: a joined path of up to 259 characters is
// given whole; a longer one is refused with the result empty, never cut to another file's name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "module/module_win.h"

namespace {
// The folder of this program with its trailing backslash.
std::wstring OwnFolder() {
    wchar_t self[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}
}  // namespace

TEST(ModulePath, TheFileBesideTheModule) {
    wchar_t out[MAX_PATH];
    ASSERT_TRUE(BuildModulePath(nullptr, out, L"kivostra", L".dll"));
    EXPECT_EQ(OwnFolder() + L"kivostra.dll", std::wstring(out));
}

TEST(ModulePath, AJoinedPathLongerThan259CharactersIsRefused) {
    const std::wstring folder = OwnFolder();
    ASSERT_LT(folder.size() + 4, 259u);
    // ".dll" and the name after the folder: 259 characters fit exactly, 260 do not.
    const std::wstring fits(259 - folder.size() - 4, L'k'), over(260 - folder.size() - 4, L'k');
    wchar_t out[MAX_PATH];
    ASSERT_TRUE(BuildModulePath(nullptr, out, fits.c_str(), L".dll"));
    EXPECT_EQ(259u, std::wstring(out).size());
    EXPECT_EQ(folder + fits + L".dll", std::wstring(out));
    out[0] = L'x';
    EXPECT_FALSE(BuildModulePath(nullptr, out, over.c_str(), L".dll"));
    EXPECT_EQ(std::wstring(), std::wstring(out));
}
