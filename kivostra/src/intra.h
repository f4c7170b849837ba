// Intra prediction (8.3): 4x4 and 16x16 luma, and chroma, from reconstructed neighbours.
#pragma once
#include <cstdint>

#include "frame.h"

namespace kv {

enum { kI16Vertical = 0, kI16Horizontal = 1, kI16Dc = 2, kI16Plane = 3 };
enum { kChromaDc = 0, kChromaHorizontal = 1, kChromaVertical = 2, kChromaPlane = 3 };

// Luma 16x16 (8.3.3) or chroma 8x8 (8.3.4) prediction of the macroblock at mbx, mby.
bool Luma16Available(int mode, bool left, bool top);
void PredictLuma16(const Plane& rec, int mbx, int mby, bool left, bool top, int mode, uint8_t pred[256]);
bool ChromaAvailable(int mode, bool left, bool top);
void PredictChroma(const Plane& rec, int mbx, int mby, bool left, bool top, int mode, uint8_t pred[64]);

// The neighbours of one 4x4 block (8.3.1.2): p[x,-1] for x = 0..7, p[-1,y] for y = 0..3, p[-1,-1].
struct Edge4 {
    uint8_t top[8];
    uint8_t left[4];
    uint8_t topLeft;
    bool hasTop, hasTopRight, hasLeft, hasTopLeft;
};
// Gathers the neighbours of the 4x4 block at pixel px, py (top-right substituted when missing).
Edge4 GatherEdge4(const Plane& rec, int px, int py, bool hasTop, bool hasTopRight, bool hasLeft, bool hasTopLeft);
bool Mode4x4Available(const Edge4& e, int mode);
void Predict4x4(const Edge4& e, int mode, uint8_t pred[16]);

}  // namespace kv
