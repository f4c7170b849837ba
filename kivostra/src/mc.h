// Motion-compensated prediction (8.4.2.2): luma with the 6-tap quarter-sample interpolation,
// chroma with eighth-sample bilinear weights. Reference samples outside the picture repeat the
// nearest edge sample, as the decoding process defines.
#pragma once
#include <cstdint>

#include "frame.h"

namespace kv {

// Predicts a w x h luma block whose top-left is at (x, y) moved by (mvx, mvy) quarter samples.
void PredictLumaMc(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int dstStride);
// Predicts a w x h chroma block at chroma position (x, y) with the luma vector (eighth chroma samples).
void PredictChromaMc(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int dstStride);

// The quarter-sample predictions of a block of up to 16x16 for every vector within one whole
// sample of a centre vector, from one interpolation of the neighbourhood (for the motion search).
// Gives the same samples as PredictLumaMc.
class SubpelBlock {
public:
    // (x, y): the block in the picture; (cx, cy): the centre vector in whole samples.
    void Build(const Plane& ref, int x, int y, int cx, int cy);
    // mvx, mvy in quarter samples, within 4 quarter samples of the centre; w x h block, (bx, by)
    // samples right and down of the built one's corner (within it). Returns the prediction: in
    // dst (rows w apart) where it is the average of two planes, else where it stands in its
    // plane, rows *stride apart. The diagonal half samples are interpolated on their first use
    // (a search often ends without them).
    const uint8_t* Predict(int mvx, int mvy, int w, int h, uint8_t* dst, int* stride, int bx = 0, int by = 0);
    // Whether Build ran for a 16x16 block holding the w x h block at (x, y), centred on (cx, cy).
    bool Holds(int x, int y, int w, int h, int cx, int cy) const {
        return m_built && m_cx == cx && m_cy == cy && x >= m_x && y >= m_y && x + w <= m_x + 16 && y + h <= m_y + 16;
    }
    int X() const { return m_x; }
    int Y() const { return m_y; }
    // Whether Build ran and (mvx, mvy) lies within 4 quarter samples of its centre.
    bool Covers(int mvx, int mvy) const {
        return m_built && mvx >= m_cx * 4 - 4 && mvx <= m_cx * 4 + 4 && mvy >= m_cy * 4 - 4 && mvy <= m_cy * 4 + 4;
    }

private:
    void BuildJ();
    static constexpr int kN = 21;  // positions -2 .. 18 around the centre block
    static constexpr int kW = kN + 5;  // integer samples -4 .. 21
    static constexpr int kRow = 24;  // row length: whole groups of 8 for the vector kernels
    static constexpr int kWinRow = 32;  // room for whole groups of 8 plus the filter's reach
    int m_x = 0, m_y = 0, m_cx = 0, m_cy = 0;
    bool m_built = false, m_haveJ = false;
    uint8_t m_win[kW][kWinRow];  // integer samples, [y + 4][x + 4]; columns past kW unused
    int16_t m_b1[kW][kRow];  // horizontal 6-tap sums before rounding, [y + 4][x + 2]
    // [y + 2][x + 2], kRow columns used; rows as long as the window's, so that every plane's
    // samples lie at the same offsets.
    uint8_t m_b[kN][kWinRow], m_h[kN][kWinRow], m_j[kN][kWinRow];
};

}  // namespace kv
