// BGR to YCbCr 4:2:0, BT.709 limited range (Y 16..235, Cb/Cr 16..240), rounded to nearest.
// Chroma comes from the average of each 2x2 pixel group (centre sited). The macroblock
// conversion has a plain reference kernel and, where the compiler targets SSE2 (both builds do),
// vector kernels giving the same samples (SSE2, and SSSE3 where the processor has it, picked once
// at startup); tests compare every table with the reference.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv {

// The bottom-up BGR canvas the encoder reads: width x height pixels, rows `stride` bytes apart,
// the first row in memory being the bottom line.
struct Canvas {
    const uint8_t* data;
    int stride, width, height;
    const uint8_t* TopDownRow(int y) const { return data + static_cast<size_t>(height - 1 - y) * stride; }
};

// One pixel's luma from B, G, R.
uint8_t LumaOf(int b, int g, int r);
// Chroma from the sums of B, G and R over four pixels.
void ChromaOfSum4(int sb, int sg, int sr, uint8_t* cb, uint8_t* cr);

// Converts the 16x16 macroblock at (mbx, mby) (top-down): pixels beyond the picture repeat the
// last column / row. Outputs luma 16x16 and chroma 8x8 planes, rows of 16 and 8 bytes.
void ConvertMacroblock(const Canvas& c, int mbx, int mby, uint8_t y[256], uint8_t cb[64], uint8_t cr[64]);

// What the 4:2:0 subsampling alone loses in the macroblock at (mbx, mby), as decoded RGB shows it
// (the decoder repeating each chroma sample over its 2x2 pixels): the sum over its pixels and B, G,
// R of 16 * error^2, estimated from every other pair of rows. A pixel keeps its own luma and takes
// its group's mean chroma, so its error is its deviation from the group's mean RGB less the luma of
// that deviation. Pixels beyond the picture repeat as in ConvertMacroblock.
int64_t SubsamplingLoss(const Canvas& c, int mbx, int mby);

struct ColourKernels {
    void (*convertMacroblock)(const Canvas& c, int mbx, int mby, uint8_t y[256], uint8_t cb[64], uint8_t cr[64]);
    int64_t (*subsamplingLoss)(const Canvas& c, int mbx, int mby);
};

const ColourKernels& ReferenceColourKernels();
// Every table this build and processor run, the reference first and the active (fastest) one
// last; count in *n.
const ColourKernels* const* AllColourKernels(int* n);

}  // namespace kv
