#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "encode/image_rect.h"

namespace {

// A bottom-up image with guard bytes on both sides, so that a copy outside it shows.
struct Image {
    int32_t width, height, bits, padRows;
    std::vector<uint8_t> bytes;
    static constexpr size_t kGuard = 64;

    Image(int32_t w, int32_t h, int32_t b, int32_t pad, uint32_t seed) : width(w), height(h), bits(b), padRows(pad) {
        bytes.resize(kGuard * 2 + Stride() * h);
        std::mt19937 rng(seed);
        for (auto& v : bytes) v = static_cast<uint8_t>(rng());
    }
    size_t Stride() const { return padRows ? (width * bits + 31) / 32 * 4 : width * (bits / 8); }
    uint8_t* Data() { return bytes.data() + kGuard; }
    // Byte c of the pixel at window position (x, y).
    uint8_t& At(int32_t x, int32_t y, int32_t c) { return Data()[(height - 1 - y) * Stride() + x * (bits / 8) + c]; }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The reference: pixel by pixel, every rectangle pixel that lies inside both images.
void ReferenceCopy(Image& dst, int32_t dx, int32_t dy, Image& src, int32_t sx, int32_t sy, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!dst.Inside(int64_t{dx} + x, int64_t{dy} + y) || !src.Inside(int64_t{sx} + x, int64_t{sy} + y)) continue;
            for (int32_t c = 0; c < dst.bits / 8; ++c)
                dst.At(dx + x, dy + y, c) = c < src.bits / 8 ? src.At(sx + x, sy + y, c) : 0;
        }
}

void ExpectCopyMatchesReference(int32_t dstW, int32_t dstH, int32_t dstBits, int32_t srcW, int32_t srcH,
                                int32_t srcBits, int32_t pad, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                                int32_t w, int32_t h) {
    Image src(srcW, srcH, srcBits, pad, 1), dst(dstW, dstH, dstBits, pad, 2);
    Image expect = dst;
    ReferenceCopy(expect, dx, dy, src, sx, sy, w, h);
    CopyImageRect(dst.Data(), dstW, dstH, dx, dy, dstBits, src.Data(), srcW, srcH, sx, sy, w, h, srcBits, pad);
    EXPECT_EQ(expect.bytes, dst.bytes) << "dst " << dstW << "x" << dstH << "@" << dstBits << " src " << srcW << "x"
                                       << srcH << "@" << srcBits << " pad " << pad << " rect (" << dx << "," << dy
                                       << ")<-(" << sx << "," << sy << ") " << w << "x" << h;
}

}  // namespace

TEST(CopyImageRect, MatchesReferenceForEveryDepthAndEdgeWidth) {
    const struct {
        int32_t dstBits, srcBits, pad;
    } depths[] = {{24, 24, 1}, {24, 24, 0}, {32, 24, 1}, {8, 8, 0}, {8, 8, 1}, {16, 16, 1}, {32, 32, 1}};
    for (const auto& d : depths)
        for (int32_t width : {1, 3, 15, 16, 17, 301}) {
            const int32_t height = 5;
            // Whole image, an inner rectangle, a single pixel at the far corner.
            ExpectCopyMatchesReference(width, height, d.dstBits, width, height, d.srcBits, d.pad, 0, 0, 0, 0, width,
                                       height);
            ExpectCopyMatchesReference(width + 2, height + 3, d.dstBits, width, height, d.srcBits, d.pad, 1, 2, 0,
                                       1, width, height - 1);
            ExpectCopyMatchesReference(width, height, d.dstBits, width, height, d.srcBits, d.pad, width - 1,
                                       height - 1, width - 1, height - 1, 1, 1);
        }
}

TEST(CopyImageRect, RandomRectanglesAgreeWithReference) {
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 400; ++i) {
        const int32_t dw = pick(1, 40), dh = pick(1, 20), sw = pick(1, 40), sh = pick(1, 20);
        const bool widen = i % 3 == 0;
        // Positions and sizes reach past every edge, so clipping is exercised on all sides.
        ExpectCopyMatchesReference(dw, dh, widen ? 32 : 24, sw, sh, 24, 1, pick(-10, 45), pick(-10, 25),
                                   pick(-10, 45), pick(-10, 25), pick(-5, 50), pick(-5, 30));
        if (HasFailure()) return;
    }
}

TEST(CopyImageRect, CopiesNothingForUnsupportedDepthsOrEmptyRectangles) {
    const struct {
        int32_t dstBits, srcBits, w, h;
    } cases[] = {
        {32, 8, 4, 4},   // no conversion between these
        {24, 32, 4, 4},  // narrowing is not done
        {1, 1, 4, 4},    // sub-byte pixels
        {12, 12, 4, 4},  // not whole bytes
        {24, 24, 4, 0}, {24, 24, 4, -3}, {24, 24, 0, 4}, {24, 24, -1, 4},
    };
    for (const auto& c : cases) {
        Image src(8, 8, 32, 1, 3), dst(8, 8, 32, 1, 4);
        const auto before = dst.bytes;
        CopyImageRect(dst.Data(), 8, 8, 1, 1, c.dstBits, src.Data(), 8, 8, 1, 1, c.w, c.h, c.srcBits, 1);
        EXPECT_EQ(before, dst.bytes) << c.dstBits << " <- " << c.srcBits << ", " << c.w << "x" << c.h;
    }
}

TEST(CopyImageRect, RectangleOutsideEitherImageOrNullBufferCopiesNothing) {
    const struct {
        int32_t dx, dy, sx, sy, w, h;
    } cases[] = {
        {10, 0, 0, 0, 4, 4}, {0, 10, 0, 0, 4, 4}, {-4, 0, 0, 0, 4, 4}, {0, -4, 0, 0, 4, 4},
        {0, 0, 10, 0, 4, 4}, {0, 0, 0, -9, 4, 4}, {INT32_MAX, 0, 0, 0, INT32_MAX, 4}, {INT32_MIN, INT32_MIN, 0, 0, 4, 4},
    };
    for (const auto& c : cases) {
        Image src(10, 10, 24, 1, 5), dst(10, 10, 24, 1, 6);
        const auto before = dst.bytes;
        CopyImageRect(dst.Data(), 10, 10, c.dx, c.dy, 24, src.Data(), 10, 10, c.sx, c.sy, c.w, c.h, 24, 1);
        EXPECT_EQ(before, dst.bytes) << c.dx << "," << c.dy << " <- " << c.sx << "," << c.sy;
    }
    Image dst(4, 4, 24, 1, 8);
    const auto before = dst.bytes;
    CopyImageRect(dst.Data(), 4, 4, 0, 0, 24, nullptr, 4, 4, 0, 0, 4, 4, 24, 1);
    EXPECT_EQ(before, dst.bytes);
    CopyImageRect(nullptr, 4, 4, 0, 0, 24, dst.Data(), 4, 4, 0, 0, 4, 4, 24, 1);  // must not crash
}

TEST(CopyImageRect, WindowRowZeroIsTheLastRowInMemory) {
    // 2 x 3 image at 24 bits: stride 8. The top window row lives at the highest address.
    std::vector<uint8_t> src(8 * 3, 0), dst(8 * 3, 0);
    src[2 * 8 + 3] = 0x11;  // window row 0, pixel 1, blue
    src[0 * 8 + 0] = 0x22;  // window row 2, pixel 0, blue
    CopyImageRect(dst.data(), 2, 3, 0, 0, 24, src.data(), 2, 3, 0, 0, 2, 1, 24, 1);
    EXPECT_EQ(0x11, dst[2 * 8 + 3]);
    EXPECT_EQ(0, dst[0]);
    CopyImageRect(dst.data(), 2, 3, 0, 2, 24, src.data(), 2, 3, 0, 2, 1, 1, 24, 1);
    EXPECT_EQ(0x22, dst[0]);
}
