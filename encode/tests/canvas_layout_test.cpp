#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "encode/canvas_layout.h"
#include "encode/encoder_params.h"

TEST(CanvasLayout, SizesOfCanvasMaskPlaneAndScratch) {
    const struct {
        int32_t w, h;
        size_t stride, canvas, mask, scratchMask, scratch;
    } cases[] = {
        {301, 7, 904, 904 * 7 + 8, 301 * 7, 301 * 7 * 4, 301 * 7 * 5},
        {1, 1, 4, 12, 1, 4, 5},
        {4, 2, 12, 32, 8, 32, 40},
        {1920, 1080, 5760, 5760 * 1080 + 8, 1920 * 1080, 1920 * 1080 * 4, 1920 * 1080 * 5},
    };
    for (const auto& c : cases) {
        size_t stride = 0, canvas = 0, mask = 0;
        MaskScratchLayout scratch = {};
        ASSERT_TRUE(CanvasStride(c.w, stride));
        ASSERT_TRUE(CanvasBytes(c.w, c.h, canvas));
        ASSERT_TRUE(MaskPlaneBytes(c.w, c.h, mask));
        ASSERT_TRUE(GetMaskScratchLayout(c.w, c.h, scratch));
        EXPECT_EQ(c.stride, stride) << c.w;
        EXPECT_EQ(c.canvas, canvas) << c.w << "x" << c.h;
        EXPECT_EQ(c.mask, mask);
        EXPECT_EQ(c.scratchMask, scratch.maskOffset);
        EXPECT_EQ(c.scratch, scratch.totalBytes);
    }
}

TEST(CanvasLayout, RejectsEmptyAndOverflowingSizes) {
    const bool wide = sizeof(size_t) > 4;  // a 64-bit host holds some of these sizes
    const struct {
        int32_t w, h;
        bool canvasFits, scratchFits;
    } cases[] = {{0, 5, false, false},        {5, 0, false, false},           {-1, 5, false, false},
                 {5, -1, false, false},       {65536, 65536, wide, wide},     {INT32_MAX, 3, wide, wide},
                 {INT32_MAX, INT32_MAX, wide, false}};
    for (const auto& c : cases) {
        size_t bytes = 0;
        MaskScratchLayout scratch = {};
        EXPECT_EQ(c.canvasFits, CanvasBytes(c.w, c.h, bytes)) << c.w << "x" << c.h;
        EXPECT_EQ(c.canvasFits, MaskPlaneBytes(c.w, c.h, bytes)) << c.w << "x" << c.h;
        EXPECT_EQ(c.scratchFits, GetMaskScratchLayout(c.w, c.h, scratch)) << c.w << "x" << c.h;
    }
}

TEST(CanvasLayout, FillPaintsEveryPixelAndLeavesPaddingAlone) {
    const int32_t w = 301, h = 4;
    size_t bytes = 0, stride = 0;
    ASSERT_TRUE(CanvasBytes(w, h, bytes));
    ASSERT_TRUE(CanvasStride(w, stride));
    std::vector<uint8_t> canvas(bytes, 0);
    FillCanvas(canvas.data(), w, h);
    for (int32_t row = 0; row < h; ++row) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = &canvas[row * stride + 3 * x];
            ASSERT_EQ(0x80, p[0]) << row << "," << x;
            ASSERT_EQ(0x80, p[1]);
            ASSERT_EQ(0x00, p[2]);
        }
        for (size_t pad = 3 * w; pad < stride; ++pad) EXPECT_EQ(0, canvas[row * stride + pad]);
    }
    for (size_t i = h * stride; i < bytes; ++i) EXPECT_EQ(0, canvas[i]) << "spare byte " << i;
}

TEST(EncoderParameters, FixedValuesAndRoundedSize) {
    const struct {
        int32_t w, h, fps, codedW, codedH;
    } cases[] = {{301, 768, 5, 304, 768}, {1, 1, 3, 16, 16}, {1920, 1080, 8, 1920, 1088}, {17, 33, 3, 32, 48}};
    for (const auto& c : cases) {
        const EncoderParams p = MakeEncoderParams(c.w, c.h, c.fps);
        EXPECT_EQ(c.codedW, p.nWidth);
        EXPECT_EQ(c.codedH, p.nHeight);
        EXPECT_EQ(c.fps * 60, p.nKeyFrameInterval);
        EXPECT_EQ(0, p.nBFrames);
        EXPECT_EQ(c.fps, p.nFrameRate);
        EXPECT_EQ(0x80000005u, p.dwFlags);
        EXPECT_EQ(24, p.nInputBitCount);
        EXPECT_EQ(4000000, p.nTargetBitrate);
        EXPECT_EQ(2, p.nRateMode);
    }
}
