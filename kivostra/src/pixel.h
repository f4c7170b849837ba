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
    // SATD of an n x n block (n 8 or 16) against the flat intra predictions: costs[0] vertical
    // (rows repeating top[0..n-1]), costs[1] horizontal (row y repeating left[y * ls]), costs[2]
    // one value per 4x4 block (dc, raster order); 0 for the first two when top / left is null.
    void (*satdFlat)(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls,
                     const uint8_t* dc, int costs[3]);
};

const PixelKernels& ReferencePixelKernels();
// Every table of this build, the reference first and the active (fastest) one last; count in *n.
const PixelKernels* const* AllPixelKernels(int* n);

// The active kernels.
int Sad(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
int Satd(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
void Satd4x4n(const uint8_t* a, int as, const uint8_t* preds, int n, int* costs);
void SatdFlat(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
              int costs[3]);

}  // namespace kv
