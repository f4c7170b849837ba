// The frame record of a spool file: a 36-byte header of nine little-endian 32-bit fields, then
// dwDataSize payload bytes (the whole frame, raw or packed). No file header, nothing between records.
#pragma once
#include <cstdint>

struct SpoolFrameHeader {
    int32_t bCompressed;   // 1: payload packed by the pack codec; 0: the frame as it is
    uint32_t dwRawSize;    // bytes of the whole frame
    uint32_t dwDataSize;   // payload bytes that follow the header
    uint32_t dwTimeStamp;  // play time of the frame, ms
    int32_t bKeyFrame;
    int32_t left;          // changed rectangle, window coordinates, right and bottom exclusive
    int32_t top;
    int32_t right;
    int32_t bottom;
};

enum : uint32_t { kSpoolHeaderSize = 36 };
static_assert(sizeof(SpoolFrameHeader) == kSpoolHeaderSize, "a spool record header is 36 bytes");

void EncodeSpoolHeader(const SpoolFrameHeader& h, uint8_t out[kSpoolHeaderSize]);
SpoolFrameHeader DecodeSpoolHeader(const uint8_t in[kSpoolHeaderSize]);

// Whether a header read back describes a frame of frameBytes: the raw size must equal it, and the
// payload must equal it for a raw record and not exceed it for a packed one (any non-zero
// bCompressed counts as packed). A header that does not fit is never used to size a read.
bool SpoolHeaderFits(const SpoolFrameHeader& h, uint32_t frameBytes);

// Room given to the packer: at least 1,024,000 bytes, and 512 bytes beyond the frame once the
// frame reaches that size.
enum : uint32_t { kPackRoomMinimum = 1024000, kPackSlack = 512 };
uint32_t PackRoomSize(uint32_t rawSize);
