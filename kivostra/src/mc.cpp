#include "mc.h"

#include <cstring>

namespace kv {

namespace {
inline uint8_t Clip1(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int ClampI(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
inline int Tap(int a, int b, int c, int d, int e, int f) { return a - 5 * b + 20 * c + 20 * d - 5 * e + f; }

constexpr int kMaxBlock = 16;
constexpr int kWin = kMaxBlock + 5;

// Copies the (w + 5) x (h + 5) window starting two samples left/up of (x0, y0), clamping coordinates.
void FetchWindow(const Plane& ref, int x0, int y0, int w, int h, uint8_t win[kWin][kWin]) {
    for (int j = 0; j < h + 5; ++j) {
        const uint8_t* row = ref.Row(ClampI(y0 - 2 + j, 0, ref.height - 1));
        int xs = x0 - 2;
        if (xs >= 0 && xs + w + 5 <= ref.width) {
            for (int i = 0; i < w + 5; ++i) win[j][i] = row[xs + i];
        } else {
            for (int i = 0; i < w + 5; ++i) win[j][i] = row[ClampI(xs + i, 0, ref.width - 1)];
        }
    }
}
}  // namespace

void PredictLumaMc(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int dstStride) {
    const int xi = x + (mvx >> 2), yi = y + (mvy >> 2);
    const int fx = mvx & 3, fy = mvy & 3;
    if (fx == 0 && fy == 0 && xi >= 0 && yi >= 0 && xi + w <= ref.width && yi + h <= ref.height) {
        for (int j = 0; j < h; ++j) std::memcpy(dst + j * dstStride, ref.Row(yi + j) + xi, static_cast<size_t>(w));
        return;
    }
    uint8_t win[kWin][kWin];
    FetchWindow(ref, xi, yi, w, h, win);
    // G at win[j + 2][i + 2].
    auto G = [&](int i, int j) { return static_cast<int>(win[j + 2][i + 2]); };
    // Unrounded half-sample values b1 (horizontal, between G(i,j) and G(i+1,j)) and h1 (vertical).
    auto B1 = [&](int i, int j) { return Tap(G(i - 2, j), G(i - 1, j), G(i, j), G(i + 1, j), G(i + 2, j), G(i + 3, j)); };
    auto H1 = [&](int i, int j) { return Tap(G(i, j - 2), G(i, j - 1), G(i, j), G(i, j + 1), G(i, j + 2), G(i, j + 3)); };
    auto Bh = [&](int i, int j) { return Clip1((B1(i, j) + 16) >> 5); };
    auto Hh = [&](int i, int j) { return Clip1((H1(i, j) + 16) >> 5); };
    auto J = [&](int i, int j) {
        int j1 = Tap(B1(i, j - 2), B1(i, j - 1), B1(i, j), B1(i, j + 1), B1(i, j + 2), B1(i, j + 3));
        return Clip1((j1 + 512) >> 10);
    };
    for (int j = 0; j < h; ++j) {
        uint8_t* out = dst + j * dstStride;
        for (int i = 0; i < w; ++i) {
            int v;
            switch (fy * 4 + fx) {
            case 0: v = G(i, j); break;
            case 1: v = (G(i, j) + Bh(i, j) + 1) >> 1; break;                // a
            case 2: v = Bh(i, j); break;                                      // b
            case 3: v = (G(i + 1, j) + Bh(i, j) + 1) >> 1; break;            // c
            case 4: v = (G(i, j) + Hh(i, j) + 1) >> 1; break;                // d
            case 5: v = (Bh(i, j) + Hh(i, j) + 1) >> 1; break;               // e
            case 6: v = (Bh(i, j) + J(i, j) + 1) >> 1; break;                // f
            case 7: v = (Bh(i, j) + Hh(i + 1, j) + 1) >> 1; break;           // g
            case 8: v = Hh(i, j); break;                                      // h
            case 9: v = (Hh(i, j) + J(i, j) + 1) >> 1; break;                // i
            case 10: v = J(i, j); break;                                      // j
            case 11: v = (J(i, j) + Hh(i + 1, j) + 1) >> 1; break;           // k
            case 12: v = (G(i, j + 1) + Hh(i, j) + 1) >> 1; break;           // n
            case 13: v = (Hh(i, j) + Bh(i, j + 1) + 1) >> 1; break;          // p
            case 14: v = (J(i, j) + Bh(i, j + 1) + 1) >> 1; break;           // q
            default: v = (Hh(i + 1, j) + Bh(i, j + 1) + 1) >> 1; break;      // r
            }
            out[i] = static_cast<uint8_t>(v);
        }
    }
}

void PredictChromaMc(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int dstStride) {
    const int xi = x + (mvx >> 3), yi = y + (mvy >> 3);
    const int fx = mvx & 7, fy = mvy & 7;
    if (fx == 0 && fy == 0 && xi >= 0 && yi >= 0 && xi + w <= ref.width && yi + h <= ref.height) {
        for (int j = 0; j < h; ++j) std::memcpy(dst + j * dstStride, ref.Row(yi + j) + xi, static_cast<size_t>(w));
        return;
    }
    const int wa = (8 - fx) * (8 - fy), wb = fx * (8 - fy), wc = (8 - fx) * fy, wd = fx * fy;
    for (int j = 0; j < h; ++j) {
        const uint8_t* r0 = ref.Row(ClampI(yi + j, 0, ref.height - 1));
        const uint8_t* r1 = ref.Row(ClampI(yi + j + 1, 0, ref.height - 1));
        uint8_t* out = dst + j * dstStride;
        for (int i = 0; i < w; ++i) {
            int x0 = ClampI(xi + i, 0, ref.width - 1), x1 = ClampI(xi + i + 1, 0, ref.width - 1);
            out[i] = static_cast<uint8_t>((wa * r0[x0] + wb * r0[x1] + wc * r1[x0] + wd * r1[x1] + 32) >> 6);
        }
    }
}

}  // namespace kv
