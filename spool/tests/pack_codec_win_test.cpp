// The pack codec adapter against test doubles of the pack library, in a folder that stands for
// this module's folder.
#include <gtest/gtest.h>

#include <vector>

#include "spool/tests/pack_folder_win.h"

namespace {

bool AllNull(const CPackCodec& c) { return !c.m_hPackLib && !c.m_pfnCompress && !c.m_pfnDecompress; }

// A frame-like buffer: flat runs with a little detail.
std::vector<uint8_t> FlatFrame(size_t n) {
    std::vector<uint8_t> v(n, 0x80);
    for (size_t i = 0; i < n; i += 997) v[i] = static_cast<uint8_t>(i);
    return v;
}

}  // namespace

TEST(PackCodec, MissingLibraryGivesMinusOneAndEveryCallTriesAgain) {
    CPackFolder folder;
    CPackCodec codec;
    std::vector<uint8_t> src = FlatFrame(50000), dst(1024000);
    uint32_t len = 50000;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(-1, codec.Compress(src.data(), dst.data(), 50000, &len));
        EXPECT_EQ(-1, codec.Decompress(dst.data(), src.data(), 50000, &len));
        EXPECT_TRUE(AllNull(codec));
    }
    EXPECT_EQ(50000u, len);
    // Put in place while the codec lives: taken up at the next call.
    ASSERT_TRUE(folder.PutLibrary(L"pack_double.dll"));
    EXPECT_EQ(0, codec.Compress(src.data(), dst.data(), 50000, &len));
    EXPECT_TRUE(codec.m_hPackLib && codec.m_pfnCompress && codec.m_pfnDecompress);
    EXPECT_LT(len, 50000u);
    std::vector<uint8_t> back(50000, 0);
    uint32_t outLen = 50000;
    EXPECT_EQ(0, codec.Decompress(dst.data(), back.data(), 50000, &outLen));
    EXPECT_EQ(50000u, outLen);
    EXPECT_EQ(src, back);
    codec.ReleaseLibrary();
    EXPECT_TRUE(AllNull(codec));
    EXPECT_FALSE(folder.LibraryLoaded()) << "the library was freed";
}

TEST(PackCodec, LibraryWithoutDecompressIsUnloadedAgain) {
    CPackFolder folder;
    ASSERT_TRUE(folder.PutLibrary(L"pack_double_no_decompress.dll"));
    CPackCodec codec;
    std::vector<uint8_t> src = FlatFrame(1000), dst(1024000);
    uint32_t len = 1000;
    EXPECT_EQ(0, codec.EnsureLoaded());
    EXPECT_EQ(-1, codec.Compress(src.data(), dst.data(), 1000, &len));
    EXPECT_EQ(-1, codec.Decompress(dst.data(), src.data(), 1000, &len));
    EXPECT_TRUE(AllNull(codec));
    EXPECT_FALSE(folder.LibraryLoaded());
}

TEST(PackCodec, LibraryIsTakenFromTheModuleFolderOnly) {
    CPackFolder folder;  // no MORVAK.DLL here
    CTempFolder elsewhere;
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"pack_double.dll").c_str(), elsewhere.File(L"MORVAK.DLL").c_str(), FALSE));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(elsewhere.Path().c_str());
    SetDllDirectoryW(elsewhere.Path().c_str());
    CPackCodec codec;
    EXPECT_EQ(0, codec.EnsureLoaded());
    SetDllDirectoryW(nullptr);
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(AllNull(codec));
}

TEST(PackCodec, LibraryResultsArePassedThrough) {
    CPackFolder folder;
    ASSERT_TRUE(folder.PutLibrary(L"pack_double.dll"));
    CPackCodec codec;
    ASSERT_EQ(1, codec.EnsureLoaded());
    std::vector<uint8_t> src = FlatFrame(4000), dst(1024000);
    for (int forced : {1, 7, -5}) {
        folder.ForcePackResult(forced, -1);
        uint32_t len = 4000;
        EXPECT_EQ(forced, codec.Compress(src.data(), dst.data(), 4000, &len));
        EXPECT_EQ(4000u, len);
    }
    folder.ForcePackResult(0, -1);
    // Corrupt input: the library's failure comes back unchanged.
    std::vector<uint8_t> junk(4000 + 512, 0), out(4000);
    uint32_t outLen = 4000;
    EXPECT_EQ(2, codec.Decompress(junk.data(), out.data(), 4000, &outLen));
}

TEST(PackCodec, ReleaseWithoutLoadFreesNothing) {
    CPackCodec codec;
    codec.ReleaseLibrary();
    EXPECT_TRUE(AllNull(codec));
    codec.ReleaseLibrary();
    EXPECT_TRUE(AllNull(codec));
}
