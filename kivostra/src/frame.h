// Pictures in 4:2:0: a luma plane of the coded size and two chroma planes of half size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

struct Plane {
    int width = 0, height = 0;
    std::vector<uint8_t> data;
    void Allocate(int w, int h) { width = w; height = h; data.assign(static_cast<size_t>(w) * h, 0); }
    uint8_t* Row(int y) { return data.data() + static_cast<size_t>(y) * width; }
    const uint8_t* Row(int y) const { return data.data() + static_cast<size_t>(y) * width; }
};

struct Picture {
    Plane y, u, v;
    void Allocate(int w, int h) { y.Allocate(w, h); u.Allocate(w / 2, h / 2); v.Allocate(w / 2, h / 2); }
    Plane& Chroma(int c) { return c == 0 ? u : v; }
    const Plane& Chroma(int c) const { return c == 0 ? u : v; }
};

// A motion vector in quarter luma samples.
struct Mv {
    int x = 0, y = 0;
    bool operator==(const Mv& o) const { return x == o.x && y == o.y; }
};

// Macroblock kinds as they are coded (Inter: P_L0 16x16, 16x8, 8x16 or 8x8).
enum class MbKind : uint8_t { Skip, Inter, I16x16, I4x4 };

// What later macroblocks, the deblocking filter and the next frame need to know of a coded macroblock.
struct MbInfo {
    MbKind kind = MbKind::Skip;
    uint8_t qp = 26;         // QP_Y as the decoder derives it
    int16_t mvx[4] = {}, mvy[4] = {};  // per 8x8 quadrant (raster order), quarter samples; 0 for intra
    uint8_t nzLuma[16] = {};   // total_coeff per luma 4x4 block, raster order (y*4+x)
    uint8_t nzChroma[2][4] = {};  // total_coeff per chroma AC block, raster order
    int8_t i4Mode[16] = {};    // intra 4x4 modes, raster order (I4x4 only)
    bool Intra() const { return kind == MbKind::I16x16 || kind == MbKind::I4x4; }
    Mv QuadMv(int q) const { return Mv{mvx[q], mvy[q]}; }
    void SetMv(int q, Mv mv) {
        mvx[q] = static_cast<int16_t>(mv.x);
        mvy[q] = static_cast<int16_t>(mv.y);
    }
    void SetMv(Mv mv) {
        for (int q = 0; q < 4; ++q) SetMv(q, mv);
    }
};

}  // namespace kv
