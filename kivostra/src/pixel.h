// Block distortion measures used by the decisions. Each has a plain reference kernel and, where the
// compiler targets SSE2 (both builds do), a vector kernel giving the same results; one table picks
// the kernels every caller uses, and tests compare each table with the reference.
#pragma once
#include <cstdint>

namespace kv {

struct PixelKernels {
    // Sum of absolute differences over a w x h block.
    int (*sad)(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
    // Sum of absolute 4x4 Hadamard-transformed differences (each 4x4 block's sum halved, rounded)
    // over a w x h block (multiples of 4).
    int (*satd)(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
    // SATD (as above) of one 4x4 block against each of n predictions of 16 samples (rows of 4)
    // stored one after another.
    void (*satd4x4n)(const uint8_t* a, int as, const uint8_t* preds, int n, int* costs);
    // The 4x4 Hadamard transform of each 4x4 block of a w x h area (multiples of 4), blocks in
    // raster order: 16 coefficients each, that of horizontal frequency i and vertical k at i * 4 + k
    // (0: the sum, 1: first two minus last two, 2: outer minus inner, 3: alternating), and the
    // sum of their magnitudes. SATD against a prediction is that of the difference of transforms.
    void (*hadamard)(const uint8_t* a, int as, int w, int h, int16_t* coefs, int* sumAbs);
};

const PixelKernels& ReferencePixelKernels();
// Every table of this build, the reference first and the active (fastest) one last; count in *n.
const PixelKernels* const* AllPixelKernels(int* n);

// The active kernels.
int Sad(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
int Satd(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
void Satd4x4n(const uint8_t* a, int as, const uint8_t* preds, int n, int* costs);
void Hadamard(const uint8_t* a, int as, int w, int h, int16_t* coefs, int* sumAbs);

}  // namespace kv
