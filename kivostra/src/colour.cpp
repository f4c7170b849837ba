#include "colour.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv {

namespace {
// BT.709: Kr = 0.2126, Kb = 0.0722, scaled by 219/255 (luma) and 224/255 (chroma), 16 fraction bits.
constexpr int kYR = 11966, kYG = 40254, kYB = 4064;
constexpr int kCbR = -6596, kCbG = -22188, kCbB = 28784;
constexpr int kCrR = 28784, kCrG = -26145, kCrB = -2639;
constexpr int kYRound = (16 << 16) + (1 << 15), kCRound = (128 << 18) + (1 << 17);
inline uint8_t Luma(int b, int g, int r) { return static_cast<uint8_t>((kYR * r + kYG * g + kYB * b + kYRound) >> 16); }

inline void Chroma(int sb, int sg, int sr, uint8_t* cb, uint8_t* cr) {
    *cb = static_cast<uint8_t>((kCbR * sr + kCbG * sg + kCbB * sb + kCRound) >> 18);
    *cr = static_cast<uint8_t>((kCrR * sr + kCrG * sg + kCrB * sb + kCRound) >> 18);
}

void ConvertRef(const Canvas& c, int mbx, int mby, uint8_t y[256], uint8_t cb[64], uint8_t cr[64]) {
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

const ColourKernels kReference = {ConvertRef};

#ifdef __SSE2__
using V = __m128i;

// 16 BGR pixels (48 bytes) split into their B, G and R bytes. One perfect shuffle of the 48 bytes
// (the first 24 interleaved with the last 24) moves byte i to 2i mod 47; four move byte 3m + c to
// 16c + m, as 16 * 3 = 1 mod 47.
inline void SplitBgr(const uint8_t* p, V& b, V& g, V& r) {
    V x0 = _mm_loadu_si128(reinterpret_cast<const V*>(p));
    V x1 = _mm_loadu_si128(reinterpret_cast<const V*>(p + 16));
    V x2 = _mm_loadu_si128(reinterpret_cast<const V*>(p + 32));
    for (int i = 0; i < 4; ++i) {
        const V y0 = _mm_unpacklo_epi8(x0, _mm_unpackhi_epi64(x1, x1));
        const V y1 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(x0, x0), x2);
        const V y2 = _mm_unpacklo_epi8(x1, _mm_unpackhi_epi64(x2, x2));
        x0 = y0;
        x1 = y1;
        x2 = y2;
    }
    b = x0;
    g = x1;
    r = x2;
}

// One row of 16 pixels as 16-bit lanes: [0] pixels 0-7, [1] pixels 8-15.
struct Row16 {
    V b[2], g[2], r[2];
};

inline Row16 LoadRow(const uint8_t* p) {
    V b, g, r;
    SplitBgr(p, b, g, r);
    const V z = _mm_setzero_si128();
    return {{_mm_unpacklo_epi8(b, z), _mm_unpackhi_epi8(b, z)},
            {_mm_unpacklo_epi8(g, z), _mm_unpackhi_epi8(g, z)},
            {_mm_unpacklo_epi8(r, z), _mm_unpackhi_epi8(r, z)}};
}

// The rounding terms as a 16-bit lane value times a 16-bit factor: a lane beside R holding the
// value adds the term in the same multiply-add as R.
constexpr int kRoundFactor = 1 << 14, kYRoundLane = kYRound / kRoundFactor, kCRoundLane = kCRound / kRoundFactor;
static_assert(kYRoundLane * kRoundFactor == kYRound && kCRoundLane * kRoundFactor == kCRound, "exact rounding lanes");

// Luma of 4 pixels from B and doubled G interleaved (kYG = 2 * 20127 does not fit a signed
// 16-bit factor), and R interleaved with kYRoundLane, as 32-bit lanes.
inline V Luma4(V bg2, V rRound) {
    const V s = _mm_add_epi32(_mm_madd_epi16(bg2, _mm_set_epi16(kYG / 2, kYB, kYG / 2, kYB, kYG / 2, kYB, kYG / 2, kYB)),
                              _mm_madd_epi16(rRound, _mm_set_epi16(kRoundFactor, kYR, kRoundFactor, kYR, kRoundFactor,
                                                                   kYR, kRoundFactor, kYR)));
    return _mm_srli_epi32(s, 16);
}

inline V LumaRow(const Row16& px) {
    V out[2];
    const V round = _mm_set1_epi16(kYRoundLane);
    for (int h = 0; h < 2; ++h) {
        const V g2 = _mm_add_epi16(px.g[h], px.g[h]);
        out[h] = _mm_packs_epi32(Luma4(_mm_unpacklo_epi16(px.b[h], g2), _mm_unpacklo_epi16(px.r[h], round)),
                                 Luma4(_mm_unpackhi_epi16(px.b[h], g2), _mm_unpackhi_epi16(px.r[h], round)));
    }
    return _mm_packus_epi16(out[0], out[1]);
}

// Sums of horizontal pairs of 16-bit lanes, in the low half of 32-bit lanes (high half zero).
inline V PairSums(V v) { return _mm_and_si128(_mm_add_epi16(v, _mm_srli_epi32(v, 16)), _mm_set1_epi32(0xFFFF)); }

// One chroma component of 4 samples from the 2x2 sums: (kB sb + kG sg + kR sr + round) >> 18;
// srRound: sr with kCRoundLane in the high half of each 32-bit lane.
inline V Chroma4(V sbg, V srRound, int kB, int kG, int kR) {
    const V s = _mm_add_epi32(_mm_madd_epi16(sbg, _mm_set_epi16(kG, kB, kG, kB, kG, kB, kG, kB)),
                              _mm_madd_epi16(srRound, _mm_set_epi16(kRoundFactor, kR, kRoundFactor, kR, kRoundFactor,
                                                                    kR, kRoundFactor, kR)));
    return _mm_srai_epi32(s, 18);
}

void ConvertSse2(const Canvas& c, int mbx, int mby, uint8_t y[256], uint8_t cb[64], uint8_t cr[64]) {
    const int x0 = mbx * 16, y0 = mby * 16;
    if (x0 + 16 > c.width) {  // columns beyond the picture repeat the last one
        ConvertRef(c, mbx, mby, y, cb, cr);
        return;
    }
    for (int j = 0; j < 16; j += 2) {
        const Row16 a = LoadRow(c.TopDownRow(y0 + j < c.height ? y0 + j : c.height - 1) + x0 * 3);
        const Row16 d = LoadRow(c.TopDownRow(y0 + j + 1 < c.height ? y0 + j + 1 : c.height - 1) + x0 * 3);
        _mm_storeu_si128(reinterpret_cast<V*>(y + j * 16), LumaRow(a));
        _mm_storeu_si128(reinterpret_cast<V*>(y + (j + 1) * 16), LumaRow(d));
        V u[2], v[2];
        for (int h = 0; h < 2; ++h) {
            const V sb = PairSums(_mm_add_epi16(a.b[h], d.b[h]));
            const V sg = PairSums(_mm_add_epi16(a.g[h], d.g[h]));
            const V sr = _mm_or_si128(PairSums(_mm_add_epi16(a.r[h], d.r[h])), _mm_set1_epi32(kCRoundLane << 16));
            const V sbg = _mm_or_si128(sb, _mm_slli_epi32(sg, 16));
            u[h] = Chroma4(sbg, sr, kCbB, kCbG, kCbR);
            v[h] = Chroma4(sbg, sr, kCrB, kCrG, kCrR);
        }
        const V u8 = _mm_packus_epi16(_mm_packs_epi32(u[0], u[1]), _mm_setzero_si128());
        const V v8 = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<V*>(cb + (j / 2) * 8), u8);
        _mm_storel_epi64(reinterpret_cast<V*>(cr + (j / 2) * 8), v8);
    }
}

const ColourKernels kSse2 = {ConvertSse2};
const ColourKernels* const kAll[] = {&kReference, &kSse2};
#else
const ColourKernels* const kAll[] = {&kReference};
#endif
}  // namespace

uint8_t LumaOf(int b, int g, int r) { return Luma(b, g, r); }

void ChromaOfSum4(int sb, int sg, int sr, uint8_t* cb, uint8_t* cr) { Chroma(sb, sg, sr, cb, cr); }

void ConvertMacroblock(const Canvas& c, int mbx, int mby, uint8_t y[256], uint8_t cb[64], uint8_t cr[64]) {
    kAll[sizeof(kAll) / sizeof(kAll[0]) - 1]->convertMacroblock(c, mbx, mby, y, cb, cr);
}

const ColourKernels& ReferenceColourKernels() { return kReference; }

const ColourKernels* const* AllColourKernels(int* n) {
    *n = static_cast<int>(sizeof(kAll) / sizeof(kAll[0]));
    return kAll;
}

}  // namespace kv
