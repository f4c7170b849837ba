// Motion-compensated prediction (8.4.2.2): luma with the 6-tap quarter-sample interpolation,
// chroma with eighth-sample bilinear weights. Reference samples outside the picture repeat the
// nearest edge sample, as the decoding process defines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame.h"

namespace kv {

// Predicts a w x h luma block whose top-left is at (x, y) moved by (mvx, mvy) quarter samples.
void PredictLumaMc(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int dstStride);
// Predicts a w x h chroma block at chroma position (x, y) with the luma vector (eighth chroma samples).
void PredictChromaMc(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int dstStride);

// The quarter-sample predictions of one w x h block (up to 16x16) for the vectors within one
// whole sample of a centre, from a reference's interpolation that has every tile they read
// (SubpelPlanes::Around), or from the reference itself where they reach past its margin; valid
// until the reference changes.
class SubpelBlock {
public:
    // mvx, mvy in quarter samples, within 4 of the centre's. Returns the prediction: where it is
    // one plane's samples, there (rows *stride apart); else in dst (rows w apart).
    const uint8_t* Predict(int mvx, int mvy, uint8_t* dst, int* stride) const;
    // The SAD of that prediction against the block at src (rows srcStride apart), as SadBelow
    // gives it (exact below limit, else at least limit), without writing the prediction.
    int Sad(int mvx, int mvy, const uint8_t* src, int srcStride, int limit) const;

private:
    friend class SubpelPlanes;
    const Plane* m_ref = nullptr;
    const uint8_t* m_block = nullptr;  // the block's top-left sample in the first plane; null: past the margin
    size_t m_planeSize = 0;
    int m_x = 0, m_y = 0, m_w = 0, m_h = 0, m_stride = 0;
};

// The integer, horizontal (b), vertical (h) and centre (j) half-sample planes of a reference
// luma plane, padded beyond each edge with the samples the decoding process gives there, for the
// motion search's quarter-sample predictions. Each 16x16 tile is interpolated on its first use and
// kept until the reference changes around it, so that the pictures predicting from one reference
// share one interpolation. Gives the same samples as PredictLumaMc.
class SubpelPlanes {
public:
    // Planes for a width x height reference (multiples of 16), every tile still to interpolate.
    // Throws std::bad_alloc.
    void Allocate(int width, int height);
    // The reference macroblocks whose flag is set (one per macroblock, raster order) changed:
    // the tiles whose samples depend on them are interpolated again on their next use.
    void Invalidate(const uint8_t* changed);
    // The predictions of the w x h block at (x, y) from ref, the plane the tiles are interpolated
    // from, for the vectors within one whole sample of (cx, cy) whole samples; interpolates the
    // tiles they read.
    SubpelBlock Around(const Plane& ref, int x, int y, int w, int h, int cx, int cy);
    // The prediction of the w x h block at (x, y) from ref moved by (mvx, mvy) quarter samples,
    // any vector, as SubpelBlock::Predict gives it (a whole-sample vector inside the picture:
    // ref's own samples).
    const uint8_t* Predict(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int* stride);

private:
    // Tile t covers samples kTile * t - kShift .. kTile * t - kShift + 15 each way: from 17 before
    // the picture (the search reaches 16 samples past it, and one more for fractions), and so that
    // a macroblock with the one-sample ring its zero vector's search reads takes two tiles each way.
    static constexpr int kTile = 16, kShift = 17;
    static constexpr int kMargin = 32;  // the planes' samples past each edge: room for the last tiles
    // The block's predictions that read samples x0 .. x1 - 1, y0 .. y1 - 1 of the planes, their
    // tiles interpolated; from ref directly where those reach past the margin.
    SubpelBlock Block(const Plane& ref, int x, int y, int w, int h, int x0, int y0, int x1, int y1);
    void Interpolate(const Plane& ref, int tx, int ty);
    static int Tile(int sample) { return (sample + kShift) / kTile; }  // sample >= -kShift
    uint8_t* PlaneData(int k) { return m_planes.get() + static_cast<size_t>(k) * m_planeSize; }
    int m_width = 0, m_height = 0, m_stride = 0, m_tilesX = 0, m_tilesY = 0;
    size_t m_planeSize = 0;
    // G, b, h, j: m_planeSize samples each, rows m_stride long, the picture's top-left kMargin
    // rows and columns in; tiles m_tilesX x m_tilesY.
    std::unique_ptr<uint8_t[]> m_planes;
    std::vector<uint8_t> m_ready;  // per tile (margin tiles included, raster order): interpolated
};

}  // namespace kv
