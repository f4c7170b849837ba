// The mask routine on generated images: classification of each kind of content, the block layout
// and row order of the mask, bad input, and the fast statistics against the reference.
#include <gtest/gtest.h>

#include <vector>

#include "block_stats.h"
#include "mask.h"
#include "scene.h"

namespace halvik {
namespace {

using testing::Content;
using testing::Image;
using testing::PaintContent;
using testing::Scene;

std::vector<uint8_t> MaskOf(const Image& im, Kernel kernel = Kernel::Fastest) {
    std::vector<uint8_t> mask(static_cast<size_t>(im.width) * im.height, 0xEE);
    EXPECT_EQ(1, ComputeLosslessMask(im.pixels.data(), im.width, im.height, mask.data(), kernel));
    return mask;
}

// ---- classification ----------------------------------------------------------------------------

struct ContentCase {
    Content content;
    int width, height;
};

class ClassifiesContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ClassifiesContent, AtLeast95PercentOfBlocksAsGenerated) {
    const ContentCase& c = GetParam();
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        Scene scene = testing::MakeUniformScene(c.width, c.height, c.content, seed);
        double agreement = testing::BlockAgreement(scene, MaskOf(scene.image).data());
        EXPECT_GE(agreement, 0.95) << testing::ContentName(c.content) << " seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClassifiesContent,
                         ::testing::Values(ContentCase{Content::Flat, 64, 64}, ContentCase{Content::Text, 320, 160},
                                           ContentCase{Content::SmoothText, 320, 160},
                                           ContentCase{Content::Ui, 320, 240}, ContentCase{Content::Photo, 320, 240},
                                           ContentCase{Content::Gradient, 320, 240}));

TEST(ClassifiesMixedScreen, AtLeast95PercentOfBlocksAsGenerated) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        Scene scene = testing::MakeMixedScreen(1024, 600, seed);
        EXPECT_GE(testing::BlockAgreement(scene, MaskOf(scene.image).data()), 0.95) << "seed " << seed;
    }
}

// ---- layout ------------------------------------------------------------------------------------

// A pattern of flat and photo blocks on the 16-pixel grid from the top-left corner (top-down); the
// mask must repeat it pixel for pixel, in the image's bottom-up row order, for every size. A block
// of a single pixel (a corner of 1 x 1) has no neighbours to judge by and counts as synthetic.
TEST(MaskLayout, BlocksFromTopLeftRowsBottomUp) {
    const int sizes[][2] = {{1, 1}, {15, 7}, {16, 16}, {17, 33}, {33, 17}, {47, 31}, {64, 49}, {2, 19}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        Image im(w, h);
        auto natural = [](int bx, int by) { return (bx + 2 * by) % 3 == 1; };
        for (int by = 0; 16 * by < h; ++by)
            for (int bx = 0; 16 * bx < w; ++bx) {
                int bw = std::min(16, w - 16 * bx), bh = std::min(16, h - 16 * by);
                PaintContent(im, 16 * bx, 16 * by, bw, bh, natural(bx, by) ? Content::Photo : Content::Flat,
                             static_cast<uint32_t>(bx * 31 + by + 1));
            }
        std::vector<uint8_t> mask = MaskOf(im);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool single = x / 16 * 16 == w - 1 && y / 16 * 16 == h - 1;
                const uint8_t expected = natural(x / 16, y / 16) && !single ? 0 : 1;
                ASSERT_EQ(expected, mask[static_cast<size_t>(h - 1 - y) * w + x])
                    << w << "x" << h << " at x " << x << ", top-down row " << y;
            }
    }
}

// ---- bad input ---------------------------------------------------------------------------------

TEST(MaskInput, RefusedWithoutWriting) {
    std::vector<uint8_t> pixels(64 * 4, 0x40);
    struct Case {
        const char* what;
        const uint8_t* pixels;
        int32_t w, h;
        bool mask;
    };
    const Case cases[] = {
        {"null pixels", nullptr, 4, 4, true},     {"null mask", pixels.data(), 4, 4, false},
        {"zero width", pixels.data(), 0, 4, true}, {"zero height", pixels.data(), 4, 0, true},
        {"negative width", pixels.data(), -4, 4, true}, {"negative height", pixels.data(), 4, -1, true},
        {"w*h*4 past INT32_MAX", pixels.data(), 1 << 15, 1 << 14, true},
        {"w*h past 32 bits", pixels.data(), 1 << 16, 1 << 16, true},
        {"INT32_MAX sides", pixels.data(), INT32_MAX, INT32_MAX, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(64, 0xEE);
        EXPECT_EQ(0, ComputeLosslessMask(c.pixels, c.w, c.h, c.mask ? mask.data() : nullptr)) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), mask) << c.what;
    }
}

// The mask written into a wider plane: each row as the packed mask has it, the bytes between rows
// left alone; a stride below the width is refused without writing.
TEST(MaskStride, RowsAsPackedMaskGapsUntouched) {
    for (int w : {1, 17, 48}) {
        for (int h : {1, 16, 33}) {
            Scene scene = testing::MakeMixedScreen(w, h, static_cast<uint32_t>(w * 100 + h));
            const std::vector<uint8_t> packed = MaskOf(scene.image);
            const int stride = w + 5;
            std::vector<uint8_t> wide(static_cast<size_t>(stride) * h, 0xEE);
            ASSERT_EQ(1, ComputeLosslessMask(scene.image.pixels.data(), w, h, wide.data(), stride));
            for (int y = 0; y < h; ++y) {
                const uint8_t* row = &wide[static_cast<size_t>(y) * stride];
                EXPECT_EQ(std::vector<uint8_t>(&packed[static_cast<size_t>(y) * w], &packed[static_cast<size_t>(y + 1) * w]),
                          std::vector<uint8_t>(row, row + w))
                    << w << "x" << h << " row " << y;
                EXPECT_EQ(std::vector<uint8_t>(5, 0xEE), std::vector<uint8_t>(row + w, row + stride))
                    << w << "x" << h << " row " << y;
            }
            std::vector<uint8_t> narrow(static_cast<size_t>(w) * h, 0xEE);
            EXPECT_EQ(0, ComputeLosslessMask(scene.image.pixels.data(), w, h, narrow.data(), w - 1));
            EXPECT_EQ(std::vector<uint8_t>(narrow.size(), 0xEE), narrow);
        }
    }
}

// ---- fast statistics against the reference -----------------------------------------------------

// Random blocks mixing flat runs, small steps, sharp steps, black and near-black pixels (what a
// variant that pairs a pixel with zeros from outside the block would count), and an unused fourth
// byte that varies.
void FillTricky(std::vector<uint8_t>& bytes, uint32_t seed) {
    uint32_t v = seed * 2654435761u + 7;
    uint8_t last[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < bytes.size(); i += 4) {
        v ^= v << 13, v ^= v >> 17, v ^= v << 5;
        const int mode = v % 10;
        for (int c = 0; c < 3; ++c) {
            const uint8_t step = static_cast<uint8_t>((v >> (8 + 3 * c)) % 11);  // 0 .. 10 around kSmallStep
            const uint8_t dark = static_cast<uint8_t>(mode == 8 ? 0 : (v >> (12 + 3 * c)) % 6);
            bytes[i + c] = mode < 3   ? last[c]
                           : mode < 6 ? static_cast<uint8_t>(last[c] + step - 5)
                           : mode < 8 ? static_cast<uint8_t>(v >> (4 + 7 * c))
                                      : dark;
            last[c] = bytes[i + c];
        }
        bytes[i + 3] = static_cast<uint8_t>(v >> 24);
    }
}

TEST(BlockStatsSse2, MatchesReference) {
    if (!HasBlockStatsSse2()) GTEST_SKIP() << "no SSE2 on this processor";
    for (int stride : {16, 17, 40}) {  // pixels from a row to the next
        for (int height = 1; height <= kBlockSize; ++height) {
            for (uint32_t seed = 1; seed <= 20; ++seed) {
                std::vector<uint8_t> bytes(static_cast<size_t>(stride) * height * 4);
                FillTricky(bytes, seed * 100 + height);
                // Bottom-up: the block's top row is the last row in memory.
                const uint8_t* top = bytes.data() + static_cast<size_t>(height - 1) * stride * 4;
                EXPECT_EQ(BlockStatsReference(top, -stride * 4, kBlockSize, height),
                          BlockStatsSse2(top, -stride * 4, height))
                    << "stride " << stride << " height " << height << " seed " << seed;
            }
        }
    }
}

TEST(MaskKernels, FastestMatchesReference) {
    const int widths[] = {1, 15, 16, 17, 31, 33, 48, 101};
    const int heights[] = {1, 2, 15, 16, 17, 33};
    for (int w : widths)
        for (int h : heights) {
            Scene scene = testing::MakeMixedScreen(w, h, static_cast<uint32_t>(w * 1000 + h));
            // Photo, text and gradient patches at 8-pixel offsets, so that blocks also straddle them.
            PaintContent(scene.image, 0, 0, (w + 1) / 2, (h + 1) / 2, Content::Photo, 3);
            PaintContent(scene.image, w / 2, h / 2, w - w / 2, h - h / 2, Content::SmoothText, 4);
            PaintContent(scene.image, w / 2, 0, w - w / 2, h / 2, Content::Gradient, 5);
            ASSERT_EQ(MaskOf(scene.image, Kernel::Reference), MaskOf(scene.image, Kernel::Fastest)) << w << "x" << h;
        }
}

}  // namespace
}  // namespace halvik
