// Intra prediction (8.3): 4x4 and 16x16 luma, and chroma, from reconstructed neighbours.
#pragma once
#include <cstdint>
#include <cstring>

#include "frame.h"

namespace kv {

enum { kI16Vertical = 0, kI16Horizontal = 1, kI16Dc = 2, kI16Plane = 3 };
enum { kChromaDc = 0, kChromaHorizontal = 1, kChromaVertical = 2, kChromaPlane = 3 };

// Luma 16x16 (8.3.3) or chroma 8x8 (8.3.4) prediction of the macroblock at mbx, mby, written to
// pred (rows stride apart; it may be the macroblock in rec itself).
bool Luma16Available(int mode, bool left, bool top);
void PredictLuma16(const Plane& rec, int mbx, int mby, bool left, bool top, int mode, uint8_t* pred, int stride);
bool ChromaAvailable(int mode, bool left, bool top);
void PredictChroma(const Plane& rec, int mbx, int mby, bool left, bool top, int mode, uint8_t* pred, int stride);
// The DC predictions: of the luma macroblock, and of each 4x4 block of a chroma one (raster order).
int Luma16Dc(const Plane& rec, int mbx, int mby, bool left, bool top);
void ChromaDc(const Plane& rec, int mbx, int mby, bool left, bool top, int dc[4]);

// The neighbours of one 4x4 block (8.3.1.2): p[x,-1] for x = 0..7, p[-1,y] for y = 0..3, p[-1,-1],
// and one bit per mode (0..8) they allow. taps holds them in one line (p[-1,3] .. p[-1,0],
// p[-1,-1], p[0..7,-1]), their 2- and 3-tap filtered values, and those sequences of filtered
// values the directional modes take whole rows of 4 samples from.
struct Edge4 {
    uint8_t top[8];
    uint8_t left[4];
    uint8_t topLeft;
    bool hasTop, hasTopRight, hasLeft, hasTopLeft;
    uint16_t modes;
    uint8_t taps[80];
};
// Gathers the neighbours of the 4x4 block at pixel px, py (top-right substituted when missing).
Edge4 GatherEdge4(const Plane& rec, int px, int py, bool hasTop, bool hasTopRight, bool hasLeft, bool hasTopLeft);
// Fills Edge4::taps from the neighbours top, left and topLeft. Every variant of this build, the
// plain one first and the active (fastest) one last; count in *n. They agree on every byte a
// prediction reads (the bytes between the sequences are unspecified).
using TapsFn = void (*)(Edge4& e);
const TapsFn* TapsKernels(int* n);
inline bool Mode4x4Available(const Edge4& e, int mode) { return (e.modes >> mode) & 1; }
int Dc4x4(const Edge4& e);  // the DC prediction's value
// Where row y of directional mode 3 + m starts in Edge4::taps.
extern const uint8_t kRow4x4[6][4];
// Inline: the mode decision makes several predictions of every block.
inline void Predict4x4(const Edge4& e, int mode, uint8_t pred[16]) {
    switch (mode) {
    case 0:  // vertical
        for (int y = 0; y < 4; ++y) std::memcpy(pred + y * 4, e.top, 4);
        break;
    case 1:  // horizontal
        for (int y = 0; y < 4; ++y) std::memset(pred + y * 4, e.left[y], 4);
        break;
    case 2:  // DC
        std::memset(pred, Dc4x4(e), 16);
        break;
    default:  // directional: four rows copied from taps
        for (int y = 0; y < 4; ++y) std::memcpy(pred + y * 4, e.taps + kRow4x4[mode - 3][y], 4);
        break;
    }
}

}  // namespace kv
