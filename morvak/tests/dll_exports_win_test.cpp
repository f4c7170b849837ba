// MORVAK.DLL as the capture library loads it: by full path, entries looked up by the names
// "Compress" and "Decompress", called as __stdcall with the documented buffer sizes.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "morvak/screen_frames.h"

namespace {

using PackFn = int32_t(__stdcall*)(const void* pSrc, void* pDst, uint32_t nLen, uint32_t* pnLen);

// Marks buffer bytes before a call, so one that no longer holds this value must have been written;
// a stray write of the same value would go unnoticed.
constexpr uint8_t kCanary = 0xa5;

// Each test gets its own fixture object, so the library is loaded before and released after every
// test, and the two function pointers are valid only in between.
class MorvakDll : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t path[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A return of 0 means failure and MAX_PATH means a cut-off path. A failed ASSERT leaves
        // SetUp and skips the test body, but TearDown still runs, hence its check of lib_.
        ASSERT_TRUE(n > 0 && n < MAX_PATH);
        std::wstring p(path, n);
        // Cuts after the last separator, so C:\t\a.exe gives C:\t\MORVAK.DLL and the loader gets a
        // full path instead of searching for the name.
        p = p.substr(0, p.find_last_of(L"\\/") + 1) + L"MORVAK.DLL";
        lib_ = LoadLibraryW(p.c_str());
        ASSERT_NE(nullptr, lib_) << "MORVAK.DLL beside the test program";
        compress_ = Entry("Compress");
        decompress_ = Entry("Decompress");
        ASSERT_NE(nullptr, compress_);
        ASSERT_NE(nullptr, decompress_);
    }
    void TearDown() override {
        if (lib_) FreeLibrary(lib_);
    }

    PackFn Entry(const char* name) const {
        // A name that is not exported gives null, which the casts keep, so SetUp can assert on the
        // result.
        return reinterpret_cast<PackFn>(reinterpret_cast<void*>(GetProcAddress(lib_, name)));
    }

    // The room the capture library gives Compress for nLen bytes.
    static size_t Room(uint32_t nLen) { return nLen >= 1024000 ? size_t(nLen) + 512 : 1024000; }

    HMODULE lib_ = nullptr;
    PackFn compress_ = nullptr;
    PackFn decompress_ = nullptr;
};

}  // namespace

TEST_F(MorvakDll, ExportsOnlyTheUndecoratedNamesAtOrdinalsOneAndTwo) {
    // MAKEINTRESOURCEA puts the ordinal where the name pointer goes; lookup by name and by ordinal
    // must reach the same address.
    EXPECT_EQ(reinterpret_cast<void*>(compress_), reinterpret_cast<void*>(GetProcAddress(lib_, MAKEINTRESOURCEA(1))));
    EXPECT_EQ(reinterpret_cast<void*>(decompress_), reinterpret_cast<void*>(GetProcAddress(lib_, MAKEINTRESOURCEA(2))));
    for (const char* decorated : {"_Compress@16", "Compress@16", "_Decompress@16", "Decompress@16"})
        EXPECT_EQ(nullptr, GetProcAddress(lib_, decorated)) << decorated;
}

TEST_F(MorvakDll, FullScreenFrameRoundTrips) {
    const auto frame = morvak::MakeScreenFrame(morvak::FrameKind::Text, 1920, 1080, 4);
    const uint32_t nLen = uint32_t(frame.bytes.size());
    std::vector<uint8_t> room(Room(nLen) + 64, kCanary);
    uint32_t packed = nLen;
    ASSERT_EQ(0, compress_(frame.bytes.data(), room.data(), nLen, &packed));
    ASSERT_LT(packed, nLen);
    // Even scratch writes past the packed size fail here. The 64 bytes added to Room also show an
    // overrun of the whole room.
    for (size_t i = packed; i < room.size(); ++i) ASSERT_EQ(kCanary, room[i]) << "written at " << i;

    // The reader hands over the packed bytes and 512 more; the output is exactly nLen bytes.
    room.resize(packed + 512);
    std::vector<uint8_t> out(nLen);
    uint32_t unpacked = nLen;
    ASSERT_EQ(0, decompress_(room.data(), out.data(), nLen, &unpacked));
    EXPECT_EQ(nLen, unpacked);
    EXPECT_EQ(frame.bytes, out);
}

TEST_F(MorvakDll, IncompressibleFrameIsRefusedWithinItsLength) {
    std::mt19937 rng(3);
    std::vector<uint8_t> noise(300000);
    for (auto& b : noise) b = uint8_t(rng() >> 24);
    std::vector<uint8_t> room(Room(uint32_t(noise.size())), kCanary);
    uint32_t packed = uint32_t(noise.size());
    EXPECT_NE(0, compress_(noise.data(), room.data(), uint32_t(noise.size()), &packed));
    // The room is 1,024,000 bytes for 300,000 of noise, so only this check holds Compress to the
    // input's length: nothing from index 299,999 on may change, even though the call fails.
    for (size_t i = noise.size() - 1; i < room.size(); ++i) ASSERT_EQ(kCanary, room[i]) << "written at " << i;
}

TEST_F(MorvakDll, CorruptInputFailsAndWritesOnlyItsOutput) {
    const auto frame = morvak::MakeScreenFrame(morvak::FrameKind::FlatUi, 320, 200, 8);
    const uint32_t nLen = uint32_t(frame.bytes.size());
    std::vector<uint8_t> room(Room(nLen));
    uint32_t packed = nLen;
    ASSERT_EQ(0, compress_(frame.bytes.data(), room.data(), nLen, &packed));
    room.resize(packed + 512);
    // Damages one byte in the middle and the last one. XOR with the same masks further down
    // restores both, so the final call has only its wrong length to fail on.
    room[packed / 2] ^= 0xff;
    room[packed - 1] ^= 0x0f;
    std::vector<uint8_t> out(nLen + 128, kCanary);
    uint32_t unpacked = nLen;
    const int32_t rc = decompress_(room.data(), out.data() + 64, nLen, &unpacked);
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(kCanary, out[i]);
        EXPECT_EQ(kCanary, out[64 + nLen + i]);
    }
    // Success is accepted too: a changed literal can leave the sequences well formed and alter
    // only pixels. The canaries must hold either way.
    if (rc == 0) {
        EXPECT_EQ(nLen, unpacked);
    }
    // A wrong length is refused outright.
    unpacked = nLen + 1;
    room[packed / 2] ^= 0xff;
    room[packed - 1] ^= 0x0f;
    EXPECT_NE(0, decompress_(room.data(), out.data() + 64, nLen - 1, &unpacked));
}
