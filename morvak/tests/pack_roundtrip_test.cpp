/*
 * Checks that Unpack restores exactly what Pack was given, and that DetectStride finds the row
 * length of generated frames. The round trips go through PackExact, which offers Pack one byte
 * less than the input and returns nothing when it gives up, then through UnpackExact, which uses
 * buffers of exactly the packed and raw sizes. Inputs expected not to pack end after the first
 * step. The tests share no state, and the noise comes from fixed seeds, so each run sees the same
 * bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvak/pack.h"
#include "morvak/screen_frames.h"
#include "morvak/tests/packed.h"

using morvak::FrameKind;

namespace {

std::vector<uint8_t> Filled(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// Repeating rows of a pattern with small changes: compressible at any length.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    // Each 301-byte row starts with 150 bytes of 200; the rest cycles and rises by one every 4096
    // bytes. Index 150 gives 1050 % 64 + 0 = 26, while index 4665, also at column 150, gives 15 +
    // 1 = 16. The cast wraps sums above 255.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i % 301) < 150 ? 200 : (i * 7) % 64 + (i / 4096));
    return v;
}

}  // namespace

TEST(PackRoundTrip, ScreenFramesPackSmallerAndComeBackExact) {
    const struct {
        FrameKind kind;
        uint32_t width, height;
    } cases[] = {
        {FrameKind::FlatUi, 1920, 1080}, {FrameKind::Text, 1920, 1080}, {FrameKind::Photo, 1920, 1080},
        {FrameKind::Scrolled, 1920, 1080}, {FrameKind::Text, 1023, 767},  // stride padded by 3 bytes
        {FrameKind::FlatUi, 641, 480},                                    // padded by 1
        {FrameKind::Scrolled, 333, 201},                                  // padded by 3
        {FrameKind::Photo, 130, 97},                                      // padded by 2
        {FrameKind::Text, 1, 700},                                        // one pixel per row
        {FrameKind::FlatUi, 4000, 3},                                     // few wide rows
    };
    for (const auto& c : cases) {
        const morvak::ScreenFrame f = morvak::MakeScreenFrame(c.kind, c.width, c.height, c.width + c.height);
        SCOPED_TRACE(std::string(morvak::FrameKindName(c.kind)) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        const auto packed = morvak::test::PackExact(f.bytes);
        ASSERT_TRUE(packed.has_value());
        // Stricter than PackExact, which only requires the result to be shorter than the input:
        // each frame here must shrink to under half.
        EXPECT_LT(packed->size(), f.bytes.size() / 2);
        EXPECT_EQ(f.bytes, morvak::test::UnpackExact(*packed, f.bytes.size()));
    }
}

TEST(PackRoundTrip, AnyInputComesBackExactWhenItPacks) {
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        bool packs;
    } cases[] = {
        {"empty", {}, false},
        {"one byte", Filled(1, 7), false},
        {"header size", Filled(morvak::kHeaderSize, 0), false},
        {"header size + 2", Filled(morvak::kHeaderSize + 2, 0), false},
        {"smallest run that pays", Filled(24, 9), true},
        {"40 equal", Filled(40, 0xff), true},
        {"noise 1000", morvak::test::RandomBytes(1000, 1), false},
        {"1,023,999 pattern", Pattern(1023999), true},
        {"1,024,000 pattern", Pattern(1024000), true},
        {"1,024,001 pattern", Pattern(1024001), true},
        {"1,024,000 flat", Filled(1024000, 0x42), true},
        {"noise 1,024,000", morvak::test::RandomBytes(1024000, 2), false},
        {"noise then flat", [] {
             auto v = morvak::test::RandomBytes(300000, 3);
             v.resize(v.size() * 2, 0x80);
             return v;
         }(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packed = morvak::test::PackExact(c.data);
        // Checks both directions, so an input that unexpectedly packs fails as well. Packed bytes
        // include the header and must number fewer than the input's, which rules out inputs no
        // longer than the header.
        ASSERT_EQ(c.packs, packed.has_value());
        if (!packed) continue;
        EXPECT_LT(packed->size(), c.data.size());
        EXPECT_EQ(c.data, morvak::test::UnpackExact(*packed, c.data.size()));
    }
}

TEST(DetectStride, FindsThePaddedRowOfScreenFrames) {
    const struct {
        FrameKind kind;
        uint32_t width, height;
    } cases[] = {
        {FrameKind::Text, 1920, 1080}, {FrameKind::FlatUi, 1366, 768}, {FrameKind::Scrolled, 1023, 600},
        {FrameKind::Photo, 801, 599},  {FrameKind::Text, 97, 301},
    };
    for (const auto& c : cases) {
        const morvak::ScreenFrame f = morvak::MakeScreenFrame(c.kind, c.width, c.height, 5);
        // Only divisors of the length are candidates, and a tie in hits goes to the smaller. At 97
        // x 301 a row is 291 bytes padded to 292; seven rows, 2,044 bytes, divide the length too
        // but must not win.
        EXPECT_EQ(f.stride, morvak::DetectStride(f.bytes.data(), uint32_t(f.bytes.size())))
            << morvak::FrameKindName(c.kind) << " " << c.width << "x" << c.height;
    }
}

TEST(DetectStride, NoRowsInFlatOrTinyData) {
    const auto flat = Filled(6000, 3);
    // Every sampled position looks like one repeated pixel and is dropped, so no distance scores a
    // hit and the result stays 0.
    EXPECT_EQ(0u, morvak::DetectStride(flat.data(), uint32_t(flat.size())));
    const auto tiny = Filled(8, 1);
    // Returns 0 for a different reason: lengths below 16 leave before any sampling, which takes
    // positions modulo len - 7.
    EXPECT_EQ(0u, morvak::DetectStride(tiny.data(), uint32_t(tiny.size())));
}
