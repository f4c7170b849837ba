#include "spool/spool_record.h"

namespace {

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void EncodeSpoolHeader(const SpoolFrameHeader& h, uint8_t out[kSpoolHeaderSize]) {
    const uint32_t fields[9] = {static_cast<uint32_t>(h.bCompressed), h.dwRawSize, h.dwDataSize, h.dwTimeStamp,
                                static_cast<uint32_t>(h.bKeyFrame),   static_cast<uint32_t>(h.left),
                                static_cast<uint32_t>(h.top),         static_cast<uint32_t>(h.right),
                                static_cast<uint32_t>(h.bottom)};
    for (int i = 0; i < 9; ++i) Put32(out + 4 * i, fields[i]);
}

SpoolFrameHeader DecodeSpoolHeader(const uint8_t in[kSpoolHeaderSize]) {
    SpoolFrameHeader h;
    h.bCompressed = static_cast<int32_t>(Get32(in));
    h.dwRawSize = Get32(in + 4);
    h.dwDataSize = Get32(in + 8);
    h.dwTimeStamp = Get32(in + 12);
    h.bKeyFrame = static_cast<int32_t>(Get32(in + 16));
    h.left = static_cast<int32_t>(Get32(in + 20));
    h.top = static_cast<int32_t>(Get32(in + 24));
    h.right = static_cast<int32_t>(Get32(in + 28));
    h.bottom = static_cast<int32_t>(Get32(in + 32));
    return h;
}

bool SpoolHeaderFits(const SpoolFrameHeader& h, uint32_t frameBytes) {
    if (h.dwRawSize != frameBytes) return false;
    return h.bCompressed ? h.dwDataSize <= h.dwRawSize : h.dwDataSize == h.dwRawSize;
}

uint32_t PackRoomSize(uint32_t rawSize) {
    return rawSize >= kPackRoomMinimum ? rawSize + kPackSlack : kPackRoomMinimum;
}
