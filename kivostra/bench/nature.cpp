/*
 * Computes each pixel purely from its picture position, the seed and t, with no stored state, so
 * any part can be repainted alone and come out the same. DrawNature turns canvas pixels into
 * picture positions, and Nature layers several sizes of hashed lattice noise into a colour.
 */
#include "nature.h"

#include <algorithm>
#include <cmath>

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x1B873593u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

namespace {

// Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and below 1.
float Lattice(int x, int y, uint32_t seed) { return (Hash(uint32_t(x), uint32_t(y), seed) >> 8) / 16777216.0f; }

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise in 0..1 with lattice cells of the given size.
float Noise(float x, float y, float cell, uint32_t seed) {
    float fx = x / cell, fy = y / cell;
    // Floor rather than a plain cast keeps the fraction in 0..1 for negative positions: -1 in
    // cells of 4 is -0.25, giving cell -1 and fraction 0.75.
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    float tx = Smooth(fx - ix), ty = Smooth(fy - iy);
    float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Colour of the picture at position (x, y).
Color Nature(float x, float y, uint32_t seed, uint32_t t) {
    // The weights add up to 1, so land stays in the 0..1 range of the noise.
    float land = 0.55f * Noise(x, y, 180, seed) + 0.3f * Noise(x, y, 50, seed + 1) + 0.15f * Noise(x, y, 13, seed + 2);
    float tint = Noise(x, y, 260, seed + 3);
    float fine = Noise(x, y, 3.5f, seed + 4) - 0.5f;
    // Sky and water tones below 0.5 of "land", foliage and earth above, blended across a soft shore.
    float k0 = std::min(land / 0.5f, 1.0f), k1 = std::max((land - 0.5f) / 0.5f, 0.0f);
    float wr = 90 + 120 * k0 * tint, wg = 140 + 80 * k0, wb = 210 - 60 * k0 * (1 - tint);
    float er = 60 + 130 * tint * (1 - k1) + 40 * k1, eg = 110 - 50 * k1 + 40 * (1 - tint), eb = 40 + 30 * k1;
    // The shore runs from land 0.44 (all water) to 0.56 (all earth); 0.5 mixes them equally.
    float m = Smooth(std::clamp((land - 0.44f) / 0.12f, 0.0f, 1.0f));
    float r = wr + (er - wr) * m, g = wg + (eg - wg) * m, b = wb + (eb - wb) * m;
    // Shifts all three channels alike by -3 to 3; t enters nowhere else.
    float grain = ((Hash(uint32_t(std::lround(x)), uint32_t(std::lround(y)), seed * 31 + t) & 255) / 255.0f - 0.5f) * 6.0f;
    float tex = fine * 28.0f;
    auto cl = [](float v) { return uint8_t(std::clamp(int(std::lround(v)), 0, 255)); };
    return Rgb(cl(r + tex + grain), cl(g + tex * 0.8f + grain), cl(b + tex * 0.6f + grain));
}

}  // namespace

// Positions count from r, not from the clipped part, so the clip never shifts the picture.
void DrawNature(Canvas& c, const Rect& r, uint32_t seed, float panX, float panY, uint32_t t) {
    Rect f = Intersect(r, c.Clip());
    for (int y = f.top; y < f.bottom; ++y)
        for (int x = f.left; x < f.right; ++x)
            c.Put(x, y, Nature(float(x - r.left) + panX, float(y - r.top) + panY, seed, t));
}
