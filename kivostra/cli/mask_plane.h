// The mask plane the encoding stage hands the encoder: it keeps one byte per pixel of the canvas
// (bottom-up rows) and, for every changed rectangle, replaces that rectangle's part with the mask
// halvik31 computes for it (16 x 16 blocks laid from the rectangle's top-left corner).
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
    // canvas: bottom-up BGR24 rows, stride bytes apart; rects: top-down, clipped here. A list of
    // one rectangle covering the canvas (the tool without a rectangle file) marks again only the
    // blocks whose pixels changed since the last such list: a block's mark depends on its pixels
    // alone, and every frame would otherwise mark the whole canvas.
    void Update(const uint8_t* canvas, int stride, const std::vector<KvRect>& rects);
    const uint8_t* Data() const { return m_plane.data(); }

private:
    // The mask of a band of a rectangle (w x h, at most 16 rows): bgr and plane point at its
    // bottom-left pixel in the canvas and in the plane.
    void Band(const uint8_t* bgr, int stride, int w, int h, uint8_t* plane);
    // The whole canvas, block by block where m_kept holds the pixels of its last marking.
    void UpdateWhole(const uint8_t* canvas, int stride);
    // Whether columns x..x+w-1 of a band (rows rows) have the pixels kept for them.
    static bool Kept(const uint8_t* band, const uint8_t* kept, int stride, int x, int w, int rows);

    int m_w, m_h;
    std::vector<uint8_t> m_plane, m_pixels;
    std::vector<uint8_t> m_kept;  // the canvas as the last whole marking saw it (empty: none since other lists)
    int m_keptStride = 0;
    int m_wholeRun = 0;  // whole lists since the last other one
};
