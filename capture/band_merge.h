// Copy of a grabbed band into the reference frame, both in the screen image layout (24-bit,
// bottom-up); the band's lines have the stride of its own width.
#pragma once
#include <cstdint>

#include "capture/band_search.h"
#include "capture/row_scan.h"

// Bytes per line of a 24-bit image of `width` pixels, padded to a multiple of 4.
inline int32_t Stride24(int32_t width) { return ((width * 24 + 31) / 32) * 4; }

// Copies the pixels of band (window coordinates, inside the frame) from bandImage into frame.
// Rows and columns outside the band keep their contents; nothing is copied when top >= bottom.
void MergeBand(const FrameGeometry& g, uint8_t* frame, const uint8_t* bandImage, const BandRect& band);
