// Constant tables of the H.264 standard (ITU-T Rec. H.264), all in one place.
#pragma once
#include <cstdint>

namespace kv {

// A variable-length code: its length in bits and its value (the bits, right-aligned).
struct Vlc {
    uint8_t len;
    uint16_t code;
};

// Zig-zag scan of a 4x4 block (frame macroblocks): scan index -> raster index y*4+x.
extern const uint8_t kZigzag4x4[16];
// Coding order of the 16 luma 4x4 blocks: block index -> x, y in 4x4 units.
extern const uint8_t kBlkX[16];
extern const uint8_t kBlkY[16];

// Quantisation multipliers and dequantisation scales by QP % 6 and position class
// (0: both coordinates even, 1: both odd, 2: otherwise).
extern const int32_t kQuantMF[6][3];
extern const int32_t kDequantV[6][3];
int PositionClass(int rasterIdx);

// QPc from qPi (chroma_qp_index_offset 0).
extern const uint8_t kChromaQp[52];
// QPc of a macroblock of luma QP qp under the picture parameter set's chroma_qp_index_offset (8.5.8).
inline int ChromaQp(int qp, int offset) {
    const int qpi = qp + offset;
    return kChromaQp[qpi < 0 ? 0 : qpi > 51 ? 51 : qpi];
}

// Deblocking thresholds by indexA / indexB, and tC0 by indexA and bS 1..3.
extern const uint8_t kAlpha[52];
extern const uint8_t kBeta[52];
extern const uint8_t kTc0[52][3];

// coded_block_pattern for each codeNum of me(v): intra 4x4 and inter macroblocks.
extern const uint8_t kCbpIntra[48];
extern const uint8_t kCbpInter[48];

// CAVLC: coeff_token by nC class (0: 0<=nC<2, 1: 2<=nC<4, 2: 4<=nC<8, 3: 8<=nC, 4: nC=-1),
// TotalCoeff 0..16 and TrailingOnes 0..3.
Vlc CoeffToken(int nCClass, int totalCoeff, int trailingOnes);
// total_zeros for 4x4 blocks (tzVlcIndex = TotalCoeff 1..15) and for chroma DC 2x2 (1..3).
Vlc TotalZeros4x4(int totalCoeff, int totalZeros);
Vlc TotalZerosChromaDc(int totalCoeff, int totalZeros);
// run_before by zerosLeft (1..6, and 7 for more than 6).
Vlc RunBefore(int zerosLeft, int run);

}  // namespace kv
