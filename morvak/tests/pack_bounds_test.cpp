#include <gtest/gtest.h>

#include <vector>

#include "morvak/pack.h"
#include "morvak/screen_frames.h"
#include "morvak/tests/packed.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kGuard = 512;
constexpr uint8_t kCanary = 0xa5;

// Noise with a flat run in its middle: the longer the run, the closer packing gets to paying.
std::vector<uint8_t> NoiseWithRun(size_t noise, size_t run) {
    std::vector<uint8_t> v = morvak::test::RandomBytes(noise, 11);
    v.insert(v.begin() + v.size() / 2, run, 0x33);
    return v;
}

// Packs into a buffer with canary bytes before the destination and from dst + len - 1 on.
// Returns whether Pack succeeded and checks that no canary changed.
bool PackGuarded(const std::vector<uint8_t>& raw, uint32_t* packed) {
    const uint32_t len = uint32_t(raw.size());
    std::vector<uint8_t> buf(kGuard + len + kGuard, kCanary);
    uint8_t* dst = buf.data() + kGuard;
    const bool ok = morvak::Pack(raw.data(), len, dst, packed);
    for (size_t i = 0; i < kGuard; ++i) EXPECT_EQ(kCanary, buf[i]) << "before the room, " << kGuard - i;
    for (size_t i = kGuard + len - 1; i < buf.size(); ++i)
        EXPECT_EQ(kCanary, buf[i]) << "at dst + " << i - kGuard << " of len " << len;
    return ok;
}

}  // namespace

TEST(PackBounds, WritesBelowLenAndGivesUpWhenOutputWouldReachIt) {
    // Around the point where the packed form drops below the input, for small and large inputs.
    bool sawFail = false, sawPack = false;
    for (size_t noise : {size_t(2000), size_t(1024000)}) {
        for (size_t run = 0; run <= 48; ++run) {
            const auto raw = NoiseWithRun(noise, run);
            uint32_t packed = 0;
            const bool ok = PackGuarded(raw, &packed);
            (ok ? sawPack : sawFail) = true;
            if (!ok) continue;
            ASSERT_LT(packed, raw.size());
            std::vector<uint8_t> in(raw.size() - 1);
            ASSERT_TRUE(morvak::Pack(raw.data(), uint32_t(raw.size()), in.data(), &packed));
            in.resize(packed);
            EXPECT_EQ(raw, morvak::test::UnpackExact(in, raw.size())) << noise << " + " << run;
        }
    }
    EXPECT_TRUE(sawFail);
    EXPECT_TRUE(sawPack);
}

TEST(PackBounds, ScreenFrameStaysInItsRoom) {
    const auto f = morvak::MakeScreenFrame(morvak::FrameKind::Scrolled, 700, 500, 3);
    uint32_t packed = 0;
    EXPECT_TRUE(PackGuarded(f.bytes, &packed));
}

TEST(UnpackBounds, ReadsNothingPastThePackedBytesAndWritesExactlyLen) {
    // The caller's 512 bytes of slack after the packed bytes are poisoned under the address
    // sanitizer, so that any read of them fails the test; the output has canaries on both sides.
    const morvak::FrameKind kinds[] = {morvak::FrameKind::FlatUi, morvak::FrameKind::Text, morvak::FrameKind::Photo};
    for (morvak::FrameKind kind : kinds) {
        const auto f = morvak::MakeScreenFrame(kind, 517, 333, 9);
        const auto packed = morvak::test::PackExact(f.bytes);
        ASSERT_TRUE(packed.has_value());
        std::vector<uint8_t> in(*packed);
        in.resize(packed->size() + 512, 0);
        POISON(in.data() + packed->size(), 512);
        std::vector<uint8_t> out(kGuard + f.bytes.size() + kGuard, kCanary);
        const bool ok = morvak::Unpack(in.data(), in.size(), out.data() + kGuard, uint32_t(f.bytes.size()));
        UNPOISON(in.data() + packed->size(), 512);
        ASSERT_TRUE(ok) << morvak::FrameKindName(kind);
        EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.end(), out.begin() + kGuard));
        for (size_t i = 0; i < kGuard; ++i) {
            EXPECT_EQ(kCanary, out[i]);
            EXPECT_EQ(kCanary, out[kGuard + f.bytes.size() + i]);
        }
    }
}
