// The general rectangle copier between two bottom-up images of 8, 16, 24 or 32 bits per pixel.
#pragma once
#include <cstdint>

// Copies a rectWidth x rectHeight rectangle from (srcX, srcY) of the source to (dstX, dstY) of the
// destination; x from the left, y from the top, both images bottom-up. padRows 1: every row of both
// images is padded to a multiple of 4 bytes; 0: rows are packed. Equal depths copy bytes; 24 to 32
// widens each pixel with a zero top byte; any other pair copies nothing. The rectangle is clipped to
// both images, so a rectangle wholly outside either copies nothing.
void CopyImageRect(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY, int32_t dstBits,
                   const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcX, int32_t srcY,
                   int32_t rectWidth, int32_t rectHeight, int32_t srcBits, int32_t padRows);
