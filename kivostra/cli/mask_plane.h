// The mask plane the encoding stage hands the encoder: it keeps one byte per pixel of the canvas
// (bottom-up rows) and, for every changed rectangle, replaces that rectangle's part with the mask
// halvik31 computes for it (16 x 16 blocks laid from the rectangle's top-left corner). A block's
// mask depends on its pixels alone: where the rectangle is the whole canvas (every frame without a
// rectangle list), a band of 16 rows whose pixels stand as they were when its mask was made keeps
// that mask instead of making it again.
#pragma once
#include <cstdint>
#include <vector>

#include "kivostra.h"

// Turns a row of w BGR24 pixels into 32-bit ones (BGR and a zero byte). Every variant this
// processor runs, the portable one first and the active one last; count in *n.
using WidenRowFn = void (*)(const uint8_t* bgr, int w, uint8_t* out);
const WidenRowFn* WidenRowKernels(int* n);

class MaskPlane {
public:
    MaskPlane(int width, int height);
    // canvas: bottom-up BGR24 rows, stride bytes apart; rects: top-down, clipped here.
    void Update(const uint8_t* canvas, int stride, const std::vector<KvRect>& rects);
    const uint8_t* Data() const { return m_plane.data(); }

private:
    // The mask of a band of a rectangle (w x h, at most 16 rows): bgr and plane point at its
    // bottom-left pixel in the canvas and in the plane.
    void Band(const uint8_t* bgr, int stride, int w, int h, uint8_t* plane);

    // Whether band b (rows 16 b .. 16 b + 15 from the top) holds the mask of the whole canvas's
    // blocks over the pixels m_kept holds there (top-down BGR24 rows, 3 m_w bytes each).
    bool BandKept(const uint8_t* canvas, int stride, int b) const;
    void KeepBand(const uint8_t* canvas, int stride, int b);

    int m_w, m_h;
    std::vector<uint8_t> m_plane, m_pixels;
    std::vector<uint8_t> m_kept, m_bandKept;
    int m_wholeSeen = 0;  // whole-canvas rectangles before the bands were first kept
};
