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
};

const PixelKernels& ReferencePixelKernels();
// Every table of this build, the reference first and the active (fastest) one last; count in *n.
const PixelKernels* const* AllPixelKernels(int* n);

// The active kernels.
int Sad(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
int Satd(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);

}  // namespace kv
