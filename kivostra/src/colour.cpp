#include "colour.h"

namespace kv {

namespace {
// BT.709: Kr = 0.2126, Kb = 0.0722, scaled by 219/255 (luma) and 224/255 (chroma), 16 fraction bits.
constexpr int kYR = 11966, kYG = 40254, kYB = 4064;
constexpr int kCbR = -6596, kCbG = -22188, kCbB = 28784;
constexpr int kCrR = 28784, kCrG = -26145, kCrB = -2639;
inline uint8_t Luma(int b, int g, int r) {
    return static_cast<uint8_t>((kYR * r + kYG * g + kYB * b + (16 << 16) + (1 << 15)) >> 16);
}

inline void Chroma(int sb, int sg, int sr, uint8_t* cb, uint8_t* cr) {
    *cb = static_cast<uint8_t>((kCbR * sr + kCbG * sg + kCbB * sb + (128 << 18) + (1 << 17)) >> 18);
    *cr = static_cast<uint8_t>((kCrR * sr + kCrG * sg + kCrB * sb + (128 << 18) + (1 << 17)) >> 18);
}
}  // namespace

uint8_t LumaOf(int b, int g, int r) { return Luma(b, g, r); }

void ChromaOfSum4(int sb, int sg, int sr, uint8_t* cb, uint8_t* cr) { Chroma(sb, sg, sr, cb, cr); }

void ConvertMacroblock(const Canvas& c, int mbx, int mby, uint8_t y[256], uint8_t cb[64], uint8_t cr[64]) {
    const int x0 = mbx * 16, y0 = mby * 16;
    int xs[16];
    for (int i = 0; i < 16; ++i) xs[i] = (x0 + i < c.width ? x0 + i : c.width - 1) * 3;
    for (int j = 0; j < 16; j += 2) {
        const uint8_t* r0 = c.TopDownRow(y0 + j < c.height ? y0 + j : c.height - 1);
        const uint8_t* r1 = c.TopDownRow(y0 + j + 1 < c.height ? y0 + j + 1 : c.height - 1);
        for (int i = 0; i < 16; i += 2) {
            const uint8_t* a = r0 + xs[i];
            const uint8_t* b = r0 + xs[i + 1];
            const uint8_t* d = r1 + xs[i];
            const uint8_t* e = r1 + xs[i + 1];
            y[j * 16 + i] = Luma(a[0], a[1], a[2]);
            y[j * 16 + i + 1] = Luma(b[0], b[1], b[2]);
            y[(j + 1) * 16 + i] = Luma(d[0], d[1], d[2]);
            y[(j + 1) * 16 + i + 1] = Luma(e[0], e[1], e[2]);
            Chroma(a[0] + b[0] + d[0] + e[0], a[1] + b[1] + d[1] + e[1], a[2] + b[2] + d[2] + e[2],
                         &cb[(j / 2) * 8 + i / 2], &cr[(j / 2) * 8 + i / 2]);
        }
    }
}

}  // namespace kv
