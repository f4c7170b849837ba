#include "encode/encoder_params.h"

namespace {
int32_t RoundUp16(int32_t n) { return static_cast<int32_t>((static_cast<uint32_t>(n) + 15u) & ~15u); }
}  // namespace

EncoderParams MakeEncoderParams(int32_t width, int32_t height, int32_t fps) {
    EncoderParams p = {};
    p.nWidth = RoundUp16(width);
    p.nHeight = RoundUp16(height);
    p.nKeyFrameInterval = static_cast<int32_t>(static_cast<uint32_t>(fps) * 60u);
    p.nBFrames = 0;
    p.nFrameRate = fps;
    p.dwFlags = KV_FLAG_EXACT_RECTS | 5u;
    p.nInputBitCount = 24;
    p.nTargetBitrate = 4000000;
    p.nRateMode = KV_RATE_AVERAGE;
    return p;
}
