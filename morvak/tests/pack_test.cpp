/*
 * Packs one text frame, gives Unpack only the n bytes that Pack reported, and compares the result
 * with the original.
 */
#include <gtest/gtest.h>
#include "morvak/pack.h"
#include "morvak/screen_frames.h"
TEST(Pack, Smoke) {
    auto f = morvak::MakeScreenFrame(morvak::FrameKind::Text, 1920, 1080, 7);
    std::vector<uint8_t> out(f.bytes.size());
    uint32_t n = 0;
    ASSERT_TRUE(morvak::Pack(f.bytes.data(), f.bytes.size(), out.data(), &n));
    std::vector<uint8_t> back(f.bytes.size());
    ASSERT_TRUE(morvak::Unpack(out.data(), n, back.data(), f.bytes.size()));
    EXPECT_EQ(back, f.bytes);
}
