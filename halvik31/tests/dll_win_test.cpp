// halvik31.dll as the encoding stage meets it: loaded from this program's folder by full path,
// its entry found by name (and as ordinal 1), called with __stdcall.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "halvik31.h"
#include "scene.h"

namespace {

struct LibraryCloser {
    void operator()(HMODULE h) const { FreeLibrary(h); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryCloser>;

Library LoadBeside() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    dir.resize(dir.find_last_of(L'\\') + 1);
    return Library(LoadLibraryW((dir + L"halvik31.dll").c_str()));
}

TEST(Halvik31Dll, ExportsTheMaskRoutineByNameAndOrdinalOne) {
    Library lib = LoadBeside();
    ASSERT_TRUE(lib) << "LoadLibraryW error " << GetLastError();
    FARPROC byName = GetProcAddress(lib.get(), "DLCGetLosslessImageMask");
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ(byName, GetProcAddress(lib.get(), MAKEINTRESOURCEA(1)));
    EXPECT_EQ(nullptr, GetProcAddress(lib.get(), "_DLCGetLosslessImageMask@16"));
    EXPECT_EQ(nullptr, GetProcAddress(lib.get(), "DLCGetLosslessImageMask@16"));
}

// Top-down: a photo band of 16 rows above 16 rows of flat colour, 40 pixels wide. In memory the
// flat rows come first, so mask rows 0 .. 15 hold 1 and rows 16 .. 31 hold 0.
TEST(Halvik31Dll, MarksTheFlatBandInBottomUpRows) {
    Library lib = LoadBeside();
    ASSERT_TRUE(lib);
    auto mask = reinterpret_cast<PFN_DLCGetLosslessImageMask>(
        reinterpret_cast<void*>(GetProcAddress(lib.get(), "DLCGetLosslessImageMask")));
    ASSERT_NE(nullptr, mask);
    const int w = 40, h = 32;
    halvik::testing::Image im(w, h);
    halvik::testing::PaintContent(im, 0, 0, w, 16, halvik::testing::Content::Photo, 9);
    halvik::testing::PaintContent(im, 0, 16, w, 16, halvik::testing::Content::Flat, 9);
    // The scratch-block shape: pixels, then the mask right behind them.
    std::vector<uint8_t> block(w * h * 5, 0xEE);
    std::memcpy(block.data(), im.pixels.data(), im.pixels.size());
    uint8_t* out = block.data() + w * h * 4;
    ASSERT_EQ(1, mask(block.data(), w, h, out));
    for (int row = 0; row < h; ++row)
        EXPECT_EQ(std::vector<uint8_t>(w, row < 16 ? 1 : 0), std::vector<uint8_t>(out + row * w, out + (row + 1) * w))
            << "memory row " << row;
    EXPECT_EQ(0, std::memcmp(block.data(), im.pixels.data(), im.pixels.size())) << "pixels left unchanged";
    EXPECT_EQ(0, mask(nullptr, w, h, out));
}

}  // namespace
