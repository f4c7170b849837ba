#include "colour.h"

#include <initializer_list>

#ifdef __SSE2__
#include <tmmintrin.h>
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

// Luma weights of R, G and B (BT.709) in 1/32: the weighted sum of deviations (each at most 765)
// stays within 32 * 765 = 24480, a 16-bit lane. Every other pair of rows stands for the
// macroblock: the loss is an estimate, and the edges of text and UI run through several pairs. The
// weighted sum is shifted arithmetically, as the vector kernel's shift does.
constexpr int kLossWr = 7, kLossWg = 23, kLossWb = 2;
static_assert(kLossWr + kLossWg + kLossWb == 32, "weights of a whole");

int64_t LossRef(const Canvas& c, int mbx, int mby) {
    const int x0 = mbx * 16, y0 = mby * 16;
    int xs[16];
    for (int i = 0; i < 16; ++i) xs[i] = (x0 + i < c.width ? x0 + i : c.width - 1) * 3;
    int64_t loss = 0;
    for (int j = 0; j < 16; j += 4) {
        const uint8_t* rows[2] = {c.TopDownRow(y0 + j < c.height ? y0 + j : c.height - 1),
                                  c.TopDownRow(y0 + j + 1 < c.height ? y0 + j + 1 : c.height - 1)};
        for (int i = 0; i < 16; i += 2) {
            const uint8_t* px[4] = {rows[0] + xs[i], rows[0] + xs[i + 1], rows[1] + xs[i], rows[1] + xs[i + 1]};
            int sum[3] = {};
            for (const uint8_t* p : px)
                for (int k = 0; k < 3; ++k) sum[k] += p[k];
            for (const uint8_t* p : px) {
                // Deviations from the group's mean, times 4, less their luma.
                const int db = 4 * p[0] - sum[0], dg = 4 * p[1] - sum[1], dr = 4 * p[2] - sum[2];
                const int dy = (kLossWr * dr + kLossWg * dg + kLossWb * db) >> 5;
                loss += (db - dy) * (db - dy) + (dg - dy) * (dg - dy) + (dr - dy) * (dr - dy);
            }
        }
    }
    return 2 * loss;
}

const ColourKernels kReference = {ConvertRef, LossRef};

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

// Packs a chroma row's two halves of 32-bit values (u[0], u[1] for Cb; v for Cr) to 8 samples each.
inline void StoreChromaRow(const V u[2], const V v[2], uint8_t* cb, uint8_t* cr) {
    _mm_storel_epi64(reinterpret_cast<V*>(cb), _mm_packus_epi16(_mm_packs_epi32(u[0], u[1]), _mm_setzero_si128()));
    _mm_storel_epi64(reinterpret_cast<V*>(cr), _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_setzero_si128()));
}

// SubsamplingLoss on 16-bit lanes: a 2x2 group's sum is a lane's pair sum (adjacent lanes swapped
// and added) over both rows. A deviation is at most 765 and an error at most 1530: the squares add
// in 32-bit lanes, 96 of them to a lane (96 * 1530^2 < 2^31).
inline V PairBroadcast(V v) { return _mm_add_epi16(v, _mm_or_si128(_mm_slli_epi32(v, 16), _mm_srli_epi32(v, 16))); }

int64_t LossSse2(const Canvas& c, int mbx, int mby) {
    const int x0 = mbx * 16, y0 = mby * 16;
    if (x0 + 16 > c.width) return LossRef(c, mbx, mby);  // columns beyond the picture repeat the last one
    V acc = _mm_setzero_si128();
    const V wr = _mm_set1_epi16(kLossWr), wg = _mm_set1_epi16(kLossWg), wb = _mm_set1_epi16(kLossWb);
    for (int j = 0; j < 16; j += 4) {
        const Row16 a = LoadRow(c.TopDownRow(y0 + j < c.height ? y0 + j : c.height - 1) + x0 * 3);
        const Row16 d = LoadRow(c.TopDownRow(y0 + j + 1 < c.height ? y0 + j + 1 : c.height - 1) + x0 * 3);
        for (int h = 0; h < 2; ++h) {
            const V sb = PairBroadcast(_mm_add_epi16(a.b[h], d.b[h]));
            const V sg = PairBroadcast(_mm_add_epi16(a.g[h], d.g[h]));
            const V sr = PairBroadcast(_mm_add_epi16(a.r[h], d.r[h]));
            for (const Row16* row : {&a, &d}) {
                const V db = _mm_sub_epi16(_mm_slli_epi16(row->b[h], 2), sb);
                const V dg = _mm_sub_epi16(_mm_slli_epi16(row->g[h], 2), sg);
                const V dr = _mm_sub_epi16(_mm_slli_epi16(row->r[h], 2), sr);
                const V weighted = _mm_add_epi16(_mm_mullo_epi16(dr, wr), _mm_mullo_epi16(dg, wg));
                const V dy = _mm_srai_epi16(_mm_add_epi16(weighted, _mm_mullo_epi16(db, wb)), 5);
                const V eb = _mm_sub_epi16(db, dy), eg = _mm_sub_epi16(dg, dy), er = _mm_sub_epi16(dr, dy);
                const V squares = _mm_add_epi32(_mm_madd_epi16(eb, eb), _mm_madd_epi16(eg, eg));
                acc = _mm_add_epi32(acc, _mm_add_epi32(squares, _mm_madd_epi16(er, er)));
            }
        }
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<V*>(lanes), acc);
    return 2 * (static_cast<int64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3]);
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
        StoreChromaRow(u, v, cb + (j / 2) * 8, cr + (j / 2) * 8);
    }
}

// With SSSE3, a byte shuffle takes four pixels straight to 16-bit lanes: (B, G) pairs in one
// register, (R, G) pairs in another. G appears in both, so one multiply-add of each by (kYB,
// kYG / 2) and (kYR, kYG - kYG / 2) gives the whole luma sum, and the same pairs summed over 2x2
// pixels give the chroma sums. Pixel k of a group is at byte offset + 3k of the load.
#define KV_SSSE3 __attribute__((target("ssse3")))
struct GroupShuffles {
    V bg, rg;
};
KV_SSSE3 inline GroupShuffles ShufflesAt(int o) {
    const auto z = static_cast<char>(0x80);  // clears the byte
    auto at = [o](int i) { return static_cast<char>(o + i); };
    return {_mm_setr_epi8(at(0), z, at(1), z, at(3), z, at(4), z, at(6), z, at(7), z, at(9), z, at(10), z),
            _mm_setr_epi8(at(2), z, at(1), z, at(5), z, at(4), z, at(8), z, at(7), z, at(11), z, at(10), z)};
}

// Half a row (8 pixels) as two groups of four; h: which half (the second's last load ends with
// the row: its pixels start 4 bytes into it, so that no load reads past the 48 bytes).
struct HalfPairs {
    V bg[2], rg[2];
};
KV_SSSE3 inline HalfPairs LoadHalf(const uint8_t* row, int h, const GroupShuffles& inner, const GroupShuffles& last) {
    const V x0 = _mm_loadu_si128(reinterpret_cast<const V*>(row + 24 * h));
    const V x1 = _mm_loadu_si128(reinterpret_cast<const V*>(row + 24 * h + (h ? 8 : 12)));
    const GroupShuffles& second = h ? last : inner;
    return {{_mm_shuffle_epi8(x0, inner.bg), _mm_shuffle_epi8(x1, second.bg)},
            {_mm_shuffle_epi8(x0, inner.rg), _mm_shuffle_epi8(x1, second.rg)}};
}

KV_SSSE3 inline V Luma4Ssse3(V bg, V rg) {
    const V kBG = _mm_set1_epi32((kYG / 2) << 16 | kYB), kRG = _mm_set1_epi32((kYG - kYG / 2) << 16 | kYR);
    const V s = _mm_add_epi32(_mm_madd_epi16(bg, kBG), _mm_madd_epi16(rg, kRG));
    return _mm_srli_epi32(_mm_add_epi32(s, _mm_set1_epi32(kYRound)), 16);
}

// The 8 luma samples of a half row, in the low 8 bytes.
KV_SSSE3 inline V LumaHalf(const HalfPairs& px) {
    const V y = _mm_packs_epi32(Luma4Ssse3(px.bg[0], px.rg[0]), Luma4Ssse3(px.bg[1], px.rg[1]));
    return _mm_packus_epi16(y, y);
}

// Four chroma samples of one component from the 2x2 sums as (B, G) and (R, G) pairs.
KV_SSSE3 inline V ChromaSsse3(V sbg, V srg, int kB, int kG, int kR) {
    const V s = _mm_add_epi32(_mm_madd_epi16(sbg, _mm_set1_epi32(kG * 65536 + (kB & 0xFFFF))),
                              _mm_madd_epi16(srg, _mm_set1_epi32(kR & 0xFFFF)));
    return _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(kCRound)), 18);
}

KV_SSSE3 void ConvertSsse3(const Canvas& c, int mbx, int mby, uint8_t y[256], uint8_t cb[64], uint8_t cr[64]) {
    const int x0 = mbx * 16, y0 = mby * 16;
    if (x0 + 16 > c.width) {  // columns beyond the picture repeat the last one
        ConvertRef(c, mbx, mby, y, cb, cr);
        return;
    }
    const GroupShuffles inner = ShufflesAt(0), last = ShufflesAt(4);
    for (int j = 0; j < 16; j += 2) {
        const uint8_t* ra = c.TopDownRow(y0 + j < c.height ? y0 + j : c.height - 1) + x0 * 3;
        const uint8_t* rd = c.TopDownRow(y0 + j + 1 < c.height ? y0 + j + 1 : c.height - 1) + x0 * 3;
        V u[2], v[2];
        for (int h = 0; h < 2; ++h) {
            const HalfPairs a = LoadHalf(ra, h, inner, last), d = LoadHalf(rd, h, inner, last);
            _mm_storel_epi64(reinterpret_cast<V*>(y + j * 16 + 8 * h), LumaHalf(a));
            _mm_storel_epi64(reinterpret_cast<V*>(y + (j + 1) * 16 + 8 * h), LumaHalf(d));
            // Adjacent 32-bit lanes (two pixels' pairs) added whole: the 16-bit sums stay below
            // 2^16, so nothing carries from B into G.
            const V sbg = _mm_hadd_epi32(_mm_add_epi16(a.bg[0], d.bg[0]), _mm_add_epi16(a.bg[1], d.bg[1]));
            const V srg = _mm_hadd_epi32(_mm_add_epi16(a.rg[0], d.rg[0]), _mm_add_epi16(a.rg[1], d.rg[1]));
            u[h] = ChromaSsse3(sbg, srg, kCbB, kCbG, kCbR);
            v[h] = ChromaSsse3(sbg, srg, kCrB, kCrG, kCrR);
        }
        StoreChromaRow(u, v, cb + (j / 2) * 8, cr + (j / 2) * 8);
    }
}

const ColourKernels kSse2 = {ConvertSse2, LossSse2};
const ColourKernels kSsse3 = {ConvertSsse3, LossSse2};
const ColourKernels* const kAll[] = {&kReference, &kSse2, &kSsse3};
const int kCount = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3")) ? 3 : 2;
#else
const ColourKernels* const kAll[] = {&kReference};
const int kCount = 1;
#endif
const ColourKernels& kActive = *kAll[kCount - 1];
}  // namespace

uint8_t LumaOf(int b, int g, int r) { return Luma(b, g, r); }

void ChromaOfSum4(int sb, int sg, int sr, uint8_t* cb, uint8_t* cr) { Chroma(sb, sg, sr, cb, cr); }

int64_t SubsamplingLoss(const Canvas& c, int mbx, int mby) { return kActive.subsamplingLoss(c, mbx, mby); }

void ConvertMacroblock(const Canvas& c, int mbx, int mby, uint8_t y[256], uint8_t cb[64], uint8_t cr[64]) {
    kActive.convertMacroblock(c, mbx, mby, y, cb, cr);
}

const ColourKernels& ReferenceColourKernels() { return kReference; }

const ColourKernels* const* AllColourKernels(int* n) {
    *n = kCount;
    return kAll;
}

}  // namespace kv
