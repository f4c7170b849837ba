// The 4x4 integer transforms, the DC Hadamard transforms and (de)quantisation. The inverse side
// follows the decoding process exactly, so that the encoder's reconstruction equals any decoder's.
#pragma once
#include <cstdint>

namespace kv {

// Forward core transform of the residual src - pred of a 4x4 block (raster order) and quantisation
// of its coefficients into levels; skips position 0 when acOnly. *dc receives the coefficient at
// position 0 (for the DC transforms). Returns the number of non-zero levels. ForwardQuant4x4 is
// the fastest vector kernel the processor runs, picked once (the coefficients never leave 16-bit
// lanes); the reference gives the same levels, count and DC coefficient (the tests' oracle).
int ForwardQuant4x4(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                    bool acOnly, int32_t levels[16], int32_t* dc);
int ForwardQuant4x4Reference(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                             bool acOnly, int32_t levels[16], int32_t* dc);
// Two side-by-side blocks at once (src and pred point at the left one): what ForwardQuant4x4
// gives for each, levels in levels[0] and levels[1], DC coefficients in dc[], counts in n[].
void ForwardQuant4x4Pair(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                         bool acOnly, int32_t levels[][16], int32_t dc[2], int n[2]);
struct QuantKernels {
    int (*forwardQuant)(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                        bool acOnly, int32_t levels[16], int32_t* dc);
    void (*forwardQuantPair)(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp,
                             bool intra, bool acOnly, int32_t levels[][16], int32_t dc[2], int n[2]);
};
// Every vector table this processor runs, the active one last (none without vector kernels);
// count in *n.
const QuantKernels* const* AllQuantKernels(int* n);
// Scales levels back (8.5.12.1, flat scaling lists; |level| <= kMaxLevel); position 0 set to 0 when
// acOnly.
void Dequant4x4Reference(const int32_t levels[16], int qp, bool acOnly, int32_t coef[16]);
// Inverse transform (8.5.12.2) and adds the residual to the prediction in place.
void Inverse4x4Add(const int32_t coef[16], uint8_t* dst, int stride);
// Both in one: levels scaled back, position 0 replaced by *dc (already scaled) unless dc is null,
// and the inverse added to the prediction. The vector kernel where the build has one keeps the
// coefficients in registers; it gives what Dequant4x4Reference and Inverse4x4Add give.
void DequantAdd4x4(const int32_t levels[16], int qp, const int32_t* dc, uint8_t* dst, int stride);
// The same for a block whose only non-zero coefficient is the DC term dc: a uniform residual.
void InverseDcAdd(int32_t dc, uint8_t* dst, int stride);

// Intra 16x16 luma DC: forward Hadamard + quantisation of the 16 DC terms (raster order of blocks),
// and the decoder's inverse (8.5.10) giving the DC coefficient of each block.
int QuantLumaDc(const int32_t dc[16], int qp, int32_t levels[16]);
void DequantLumaDc(const int32_t levels[16], int qp, int32_t dc[16]);
// Chroma DC 2x2 (8.5.11), blocks in raster order.
int QuantChromaDc(const int32_t dc[4], int qp, bool intra, int32_t levels[4]);
void DequantChromaDc(const int32_t levels[4], int qp, int32_t dc[4]);

// Largest level magnitude written: keeps every level codable with level_prefix <= 15.
constexpr int32_t kMaxLevel = 2047;

}  // namespace kv
