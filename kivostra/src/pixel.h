// Block distortion measures used by the decisions. Each has a plain reference kernel and, where the
// compiler targets SSE2 (both builds do), vector kernels giving the same results (SSE2, and SSE4.1
// where the processor has it); one table, picked at startup, holds the kernels every caller uses,
// and tests compare each table with the reference.
#pragma once
#include <cstdint>

namespace kv {

// What the SATD of a source 4x4 block against a flat prediction needs of the block's Hadamard
// transform: the transform of a prediction whose rows (or columns) repeat is zero outside one line
// of coefficients, and the SATD is half the absolute differences of the two transforms summed.
// rows: the coefficients of vertical frequency 0, horizontal frequencies in the order of the 1-D
// transform (s0 + s1, s0 - s1, d0 - d1, d0 + d1) of x0..x3 (s0 = x0 + x1, s1 = x2 + x3, d0 = x0 - x1,
// d1 = x2 - x3); cols: those of horizontal frequency 0; restRows, restCols, restDc: the absolute
// sum of all coefficients but rows, but cols, but the DC one.
struct FlatTerms {
    int16_t rows[4], cols[4];
    int restRows, restCols, restDc;
};

struct PixelKernels {
    // Sum of absolute differences over a w x h block.
    int (*sad)(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
    // Sum of absolute 4x4 Hadamard-transformed differences (each 4x4 block's sum halved, rounded)
    // over a w x h block (multiples of 4).
    int (*satd)(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
    // SATD (as above) of a 16x16 block, with that of each of its 8x8 quarters (raster order) in quad.
    int (*satdQuarters)(const uint8_t* a, int as, const uint8_t* b, int bs, int quad[4]);
    // SATD (as above) of one 4x4 block against each of n predictions whose row y is the 4 samples
    // at lines + starts[4 k + y] (prediction k).
    void (*satd4x4Lines)(const uint8_t* a, int as, const uint8_t* lines, const uint8_t* starts, int n, int* costs);
    // SATD of an n x n block (n 8 or 16) against the flat intra predictions: costs[0] vertical
    // (rows repeating top[0..n-1]), costs[1] horizontal (row y repeating left[y * ls]), costs[2]
    // one value per 4x4 block (dc, raster order); 0 for the first two when top / left is null.
    void (*satdFlat)(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls,
                     const uint8_t* dc, int costs[3]);
    // SAD against the flat intra predictions, as satdFlat.
    void (*sadFlat)(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls,
                    const uint8_t* dc, int costs[3]);
    // SATD of a 4x4 block, given by its FlatTerms, against its flat predictions: costs[0] rows
    // repeating top[0..3], costs[1] row y repeating left[y], costs[2] every sample dc; 0 for the
    // first two when top / left is null.
    void (*satdFlat4x4)(const FlatTerms& f, const uint8_t* top, const uint8_t* left, int dc, int costs[3]);
    // SATD of a 16x16 block, given by the FlatTerms of its 4x4 blocks, against its flat
    // predictions: as satdFlat with n 16, the DC prediction one value.
    void (*satdFlat16)(const FlatTerms terms[16], const uint8_t* top, const uint8_t* left, int ls, int dc, int costs[3]);
    // What the SATD of the flat intra predictions needs (FlatTerms) of each 4x4 block of a 16x16
    // block, raster block order.
    void (*flatTerms16)(const uint8_t* a, int as, FlatTerms terms[16]);
};

const PixelKernels& ReferencePixelKernels();
// Every table of this build, the reference first and the active (fastest) one last; count in *n.
const PixelKernels* const* AllPixelKernels(int* n);

// The active kernels.
int Satd(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
int SatdQuarters16(const uint8_t* a, int as, const uint8_t* b, int bs, int quad[4]);
void Satd4x4Lines(const uint8_t* a, int as, const uint8_t* lines, const uint8_t* starts, int n, int* costs);
void SatdFlat(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
              int costs[3]);
void SadFlat(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
             int costs[3]);
void FlatTerms16(const uint8_t* a, int as, FlatTerms terms[16]);
void SatdFlat4x4(const FlatTerms& f, const uint8_t* top, const uint8_t* left, int dc, int costs[3]);
void SatdFlat16(const FlatTerms terms[16], const uint8_t* top, const uint8_t* left, int ls, int dc, int costs[3]);

// SADs for searches that keep a cost only when it is below the best so far: the SAD when it is
// below limit, else some value of at least limit (the sum is looked at between runs of rows and
// given up once it has reached limit).
struct LimitedSadKernels {
    // SAD of the w x h block a against b.
    int (*sad)(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h, int limit);
    // SAD of the w x h block a against the rounded average of b and c (rows bs apart both): the
    // quarter-sample predictions between two interpolated planes.
    int (*sadAverage)(const uint8_t* a, int as, const uint8_t* b, const uint8_t* c, int bs, int w, int h, int limit);
};
// Every table of this build, the reference first and the active one last; count in *n.
const LimitedSadKernels* const* AllLimitedSadKernels(int* n);
int SadBelow(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h, int limit);
int SadAverageBelow(const uint8_t* a, int as, const uint8_t* b, const uint8_t* c, int bs, int w, int h, int limit);

}  // namespace kv
