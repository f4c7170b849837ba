#include "transform.h"

#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <smmintrin.h>
#endif

#include "tables.h"

namespace kv {

namespace {
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The rounding offset 2^shift / 3 (intra) or / 6 (inter): divisions by constants (multiplies),
// the second as half the first, which floors the same. A division by a divisor chosen at run
// time would be a slow hardware division in the quantiser's dependency chain.
int32_t Rounding(int shift, bool intra) {
    const int32_t third = (1 << shift) / 3;
    return intra ? third : third >> 1;
}

// Multipliers and scales by QP % 6 for each raster position; by QP for the vector kernels: the
// multipliers, the scales times 2^(QP / 6) (at most 25 << 8: 16 bits), the 4x4 quantiser's shift
// and rounding offsets (inter, intra), the chroma DC quantiser's (one more shift).
struct PositionTables {
    int32_t mf[6][16], v[6][16];
    uint16_t mf16[52][16];
    int16_t v16[52][16];
    int32_t shift[52], round[52][2], dcRound[52][2];
    // The vector quantiser's terms from twice the rounding offset, per QP and mode: 0xFFFF less its
    // low half (the product's low halves above this carry), its high half plus one.
    uint16_t carryLimit[52][2][8], highAdd[52][2][8];
    PositionTables() {
        for (int m = 0; m < 6; ++m)
            for (int i = 0; i < 16; ++i) {
                mf[m][i] = kQuantMF[m][PositionClass(i)];
                v[m][i] = kDequantV[m][PositionClass(i)];
            }
        for (int qp = 0; qp < 52; ++qp) {
            for (int i = 0; i < 16; ++i) {
                mf16[qp][i] = static_cast<uint16_t>(mf[qp % 6][i]);
                v16[qp][i] = static_cast<int16_t>(v[qp % 6][i] << (qp / 6));
            }
            shift[qp] = 15 + qp / 6;
            round[qp][0] = Rounding(shift[qp], false);
            round[qp][1] = Rounding(shift[qp], true);
            dcRound[qp][0] = Rounding(shift[qp] + 1, false);
            dcRound[qp][1] = Rounding(shift[qp] + 1, true);
            for (int intra = 0; intra < 2; ++intra)
                for (int i = 0; i < 8; ++i) {
                    const int32_t f2 = 2 * round[qp][intra];
                    carryLimit[qp][intra][i] = static_cast<uint16_t>(0xFFFF - (f2 & 0xFFFF));
                    highAdd[qp][intra][i] = static_cast<uint16_t>((f2 >> 16) + 1);
                }
        }
    }
};
const PositionTables kPositions;

int32_t QuantOne(int32_t c, int32_t mf, int32_t f, int shift) {
    int32_t a = static_cast<int32_t>((static_cast<int64_t>(std::abs(c)) * mf + f) >> shift);
    if (a > kMaxLevel) a = kMaxLevel;
    return c < 0 ? -a : a;
}

// The two halves of the reference kernel: the transform and the quantisation.
void Forward4x4Reference(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int32_t out[16]) {
    int32_t t[16];
    for (int i = 0; i < 4; ++i) {
        const uint8_t* s = src + i * srcStride;
        const uint8_t* p = pred + i * predStride;
        const int32_t r0 = s[0] - p[0], r1 = s[1] - p[1], r2 = s[2] - p[2], r3 = s[3] - p[3];
        int32_t a = r0 + r3, b = r1 + r2, c = r1 - r2, d = r0 - r3;
        t[i * 4 + 0] = a + b;
        t[i * 4 + 1] = 2 * d + c;
        t[i * 4 + 2] = a - b;
        t[i * 4 + 3] = d - 2 * c;
    }
    for (int j = 0; j < 4; ++j) {
        int32_t a = t[j] + t[12 + j], b = t[4 + j] + t[8 + j], c = t[4 + j] - t[8 + j], d = t[j] - t[12 + j];
        out[j] = a + b;
        out[4 + j] = 2 * d + c;
        out[8 + j] = a - b;
        out[12 + j] = d - 2 * c;
    }
}

int Quant4x4Reference(const int32_t coef[16], int qp, bool intra, bool acOnly, int32_t levels[16]) {
    const int shift = 15 + qp / 6;
    const int32_t f = (1 << shift) / (intra ? 3 : 6);
    const int32_t* mf = kPositions.mf[qp % 6];
    int n = 0;
    levels[0] = 0;
    for (int i = acOnly ? 1 : 0; i < 16; ++i) {
        levels[i] = QuantOne(coef[i], mf[i], f, shift);
        n += levels[i] != 0;
    }
    return n;
}
}  // namespace

int ForwardQuant4x4Reference(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                             bool acOnly, int32_t levels[16], int32_t* dc) {
    int32_t coef[16];
    Forward4x4Reference(src, srcStride, pred, predStride, coef);
    *dc = coef[0];
    return Quant4x4Reference(coef, qp, intra, acOnly, levels);
}

#ifdef __SSE2__
namespace {
// The block's 16 values as two registers of 16-bit lanes, rows (or columns) 0-1 and 2-3, four
// lanes each. One 1-D forward pass across the four rows (or columns): lanes stay where they are.
inline void Forward4(__m128i& x01, __m128i& x23) {
    const __m128i x32 = _mm_shuffle_epi32(x23, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i ab = _mm_add_epi16(x01, x32), dc = _mm_sub_epi16(x01, x32);  // [a | b], [d | c]
    const __m128i dc2 = _mm_add_epi16(dc, dc);
    x01 = _mm_add_epi16(_mm_unpacklo_epi64(ab, dc2), _mm_unpackhi_epi64(ab, dc));  // [a + b | 2d + c]
    x23 = _mm_sub_epi16(_mm_unpacklo_epi64(ab, dc), _mm_unpackhi_epi64(ab, dc2));  // [a - b | d - 2c]
}
// Rows to columns (and back) of the 4x4 block held as above.
inline void Transpose4x16(__m128i& x01, __m128i& x23) {
    const __m128i t0 = _mm_unpacklo_epi16(x01, x23), t1 = _mm_unpackhi_epi16(x01, x23);
    x01 = _mm_unpacklo_epi16(t0, t1);
    x23 = _mm_unpackhi_epi16(t0, t1);
}
// Two rows of four bytes side by side in the low half of a register.
inline __m128i TwoRows(const uint8_t* p, int stride) {
    int a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + stride, 4);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
}
inline bool AllZero(__m128i a, __m128i b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(a, b), _mm_setzero_si128())) == 0xFFFF;
}
// The transform of the residual (rows 0-1 and 2-3 in r01 / r23), in raster order again. Columns
// first: the passes are exact in either order, and the first runs across registers untransposed.
inline void Forward4x4(__m128i& r01, __m128i& r23) {
    Forward4(r01, r23);
    Transpose4x16(r01, r23);
    Forward4(r01, r23);
    Transpose4x16(r01, r23);
}

// The magnitudes of eight levels, (|c| mf + f) >> shift clipped at kMaxLevel, from |c| (at most
// 9180) without leaving 16-bit lanes: with both sides doubled, (2|c| mf + 2f) >> (shift + 1), and
// the product's low half only matters through its carry into the high half when 2f's low half
// is added. shift + 1 >= 16; 2|c| mf < 2^28.
struct QuantConsts {
    __m128i carryLimit, highAdd, count;
    QuantConsts(int qp, bool intra)
        : carryLimit(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPositions.carryLimit[qp][intra]))),
          highAdd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPositions.highAdd[qp][intra]))),
          count(_mm_cvtsi32_si128(qp / 6)) {}
};
inline __m128i QuantMagnitude(__m128i absCoef, __m128i mf, const QuantConsts& k) {
    const __m128i a2 = _mm_add_epi16(absCoef, absCoef);
    const __m128i lo = _mm_mullo_epi16(a2, mf), hi = _mm_mulhi_epu16(a2, mf);
    // highAdd assumes the low halves carry; -1 takes that back where lo + (2f & 0xFFFF) < 2^16.
    const __m128i noCarry = _mm_cmpeq_epi16(_mm_subs_epu16(lo, k.carryLimit), _mm_setzero_si128());
    const __m128i m = _mm_srl_epi16(_mm_add_epi16(_mm_add_epi16(hi, k.highAdd), noCarry), k.count);
    return _mm_min_epi16(m, _mm_set1_epi16(kMaxLevel));
}

// Position 0 cleared when acOnly.
inline __m128i AcOnly(__m128i q01, bool acOnly) {
    return acOnly ? _mm_and_si128(q01, _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0)) : q01;
}

// The number of non-zero levels. Levels saturated to bytes keep their zeros: a byte 1 per non-zero
// level, summed by the sum of absolute differences against zero (one sum per 8 bytes).
inline int CountNonZero(__m128i q01, __m128i q23) {
    const __m128i z = _mm_setzero_si128();
    const __m128i bytes = _mm_packs_epi16(q01, q23);
    const __m128i sums = _mm_sad_epu8(_mm_andnot_si128(_mm_cmpeq_epi8(bytes, z), _mm_set1_epi8(1)), z);
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}

int ClearLevels(int32_t levels[16], int32_t* dc) {
    for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(levels) + i, _mm_setzero_si128());
    *dc = 0;
    return 0;
}

// The rows of two side-by-side blocks (four residual rows of 8 lanes: the left block's in the
// low halves): the column pass across them, then each block's columns as two registers of the
// one-block layout, for the row pass and the way back to raster order.
inline void ForwardColumnsPair(__m128i x[4], __m128i left[2], __m128i right[2]) {
    const __m128i a = _mm_add_epi16(x[0], x[3]), b = _mm_add_epi16(x[1], x[2]);
    const __m128i c = _mm_sub_epi16(x[1], x[2]), d = _mm_sub_epi16(x[0], x[3]);
    const __m128i v0 = _mm_add_epi16(a, b), v1 = _mm_add_epi16(_mm_add_epi16(d, d), c);
    const __m128i v2 = _mm_sub_epi16(a, b), v3 = _mm_sub_epi16(d, _mm_add_epi16(c, c));
    const __m128i l01 = _mm_unpacklo_epi16(v0, v1), l23 = _mm_unpacklo_epi16(v2, v3);
    const __m128i h01 = _mm_unpackhi_epi16(v0, v1), h23 = _mm_unpackhi_epi16(v2, v3);
    left[0] = _mm_unpacklo_epi32(l01, l23);
    left[1] = _mm_unpackhi_epi32(l01, l23);
    right[0] = _mm_unpacklo_epi32(h01, h23);
    right[1] = _mm_unpackhi_epi32(h01, h23);
}
// The row pass of a block in the column layout ForwardColumnsPair leaves, back to raster order.
inline void ForwardRows(__m128i c[2]) {
    Forward4(c[0], c[1]);
    Transpose4x16(c[0], c[1]);
}
// Byte masks of the rows of two side-by-side blocks: bit 0 set when the left block's residual is
// all zero, bit 1 the right's.
inline int ZeroBlocksPair(const __m128i x[4]) {
    const __m128i any = _mm_or_si128(_mm_or_si128(x[0], x[1]), _mm_or_si128(x[2], x[3]));
    const int m = _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128()));
    return ((m & 0xFF) == 0xFF) | ((m >> 8) == 0xFF) << 1;
}

// Quantisation of a transformed block (raster rows 0-1 and 2-3), its levels written, the DC
// coefficient in *dc; returns the number of non-zero levels.
inline int QuantStoreSse2(__m128i r01, __m128i r23, int qp, bool intra, bool acOnly, int32_t levels[16], int32_t* dc) {
    *dc = static_cast<int16_t>(_mm_cvtsi128_si32(r01));
    const QuantConsts k(qp, intra);
    const __m128i* mf = reinterpret_cast<const __m128i*>(kPositions.mf16[qp]);
    __m128i q[2];
    const __m128i coef[2] = {r01, r23};
    for (int h = 0; h < 2; ++h) {
        const __m128i sign = _mm_srai_epi16(coef[h], 15);
        const __m128i l = QuantMagnitude(_mm_sub_epi16(_mm_xor_si128(coef[h], sign), sign), _mm_loadu_si128(mf + h), k);
        q[h] = _mm_sub_epi16(_mm_xor_si128(l, sign), sign);
    }
    q[0] = AcOnly(q[0], acOnly);
    __m128i* out = reinterpret_cast<__m128i*>(levels);
    for (int h = 0; h < 2; ++h) {
        _mm_storeu_si128(out + 2 * h, _mm_srai_epi32(_mm_unpacklo_epi16(q[h], q[h]), 16));
        _mm_storeu_si128(out + 2 * h + 1, _mm_srai_epi32(_mm_unpackhi_epi16(q[h], q[h]), 16));
    }
    return CountNonZero(q[0], q[1]);
}

inline __m128i DiffBytes(__m128i s, __m128i p) {
    const __m128i z = _mm_setzero_si128();
    return _mm_sub_epi16(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(p, z));
}

// |residual| <= 255: every intermediate of the transform fits 16 bits (at most 36 * 255).
int ForwardQuantSse2(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                     bool acOnly, int32_t levels[16], int32_t* dc) {
    __m128i r01 = DiffBytes(TwoRows(src, srcStride), TwoRows(pred, predStride));
    __m128i r23 = DiffBytes(TwoRows(src + 2 * srcStride, srcStride), TwoRows(pred + 2 * predStride, predStride));
    // A block the prediction matches exactly (common in screen content) has no levels.
    if (AllZero(r01, r23)) return ClearLevels(levels, dc);
    Forward4x4(r01, r23);
    return QuantStoreSse2(r01, r23, qp, intra, acOnly, levels, dc);
}

// Two side-by-side blocks: Diff gives the residual of a row of both, Store quantises and stores a
// transformed block (the instruction set's own kernels; the wrapper inlines them).
template <__m128i (*Diff)(__m128i, __m128i), int (*Store)(__m128i, __m128i, int, bool, bool, int32_t*, int32_t*)>
__attribute__((always_inline)) inline void ForwardQuantPairWith(const uint8_t* src, int srcStride, const uint8_t* pred,
                                                                 int predStride, int qp, bool intra, bool acOnly,
                                                                 int32_t levels[][16], int32_t dc[2], int n[2]) {
    __m128i x[4], c[2][2];
    for (int i = 0; i < 4; ++i)
        x[i] = Diff(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i * srcStride)),
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pred + i * predStride)));
    const int zero = ZeroBlocksPair(x);
    ForwardColumnsPair(x, c[0], c[1]);
    for (int b = 0; b < 2; ++b) {
        if (zero >> b & 1) {
            n[b] = ClearLevels(levels[b], &dc[b]);
            continue;
        }
        ForwardRows(c[b]);
        n[b] = Store(c[b][0], c[b][1], qp, intra, acOnly, levels[b], &dc[b]);
    }
}

void ForwardQuantPairSse2(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                          bool acOnly, int32_t levels[][16], int32_t dc[2], int n[2]) {
    ForwardQuantPairWith<DiffBytes, QuantStoreSse2>(src, srcStride, pred, predStride, qp, intra, acOnly, levels, dc, n);
}

// The same with SSE4.1 (and SSSE3): rows paired by an insert, the residual from one multiply-add
// of interleaved source and prediction bytes by (1, -1), the sign handled by the absolute value
// and sign instructions, the zero test by one bit test, the levels widened by sign extension.
#define KV_SSE41 __attribute__((target("sse4.1")))
KV_SSE41 inline __m128i DiffBytesSse41(__m128i s, __m128i p) {
    return _mm_maddubs_epi16(_mm_unpacklo_epi8(s, p), _mm_set1_epi16(static_cast<int16_t>(0xFF01)));
}
KV_SSE41 inline __m128i TwoRowsSse41(const uint8_t* p, int stride) {
    int a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + stride, 4);
    return _mm_insert_epi32(_mm_cvtsi32_si128(a), b, 1);
}

KV_SSE41 inline int QuantStoreSse41(__m128i r01, __m128i r23, int qp, bool intra, bool acOnly, int32_t levels[16],
                                    int32_t* dc) {
    *dc = static_cast<int16_t>(_mm_cvtsi128_si32(r01));
    const QuantConsts k(qp, intra);
    const __m128i* mf = reinterpret_cast<const __m128i*>(kPositions.mf16[qp]);
    const __m128i q01 = AcOnly(_mm_sign_epi16(QuantMagnitude(_mm_abs_epi16(r01), _mm_loadu_si128(mf), k), r01), acOnly);
    const __m128i q23 = _mm_sign_epi16(QuantMagnitude(_mm_abs_epi16(r23), _mm_loadu_si128(mf + 1), k), r23);
    __m128i* out = reinterpret_cast<__m128i*>(levels);
    _mm_storeu_si128(out, _mm_cvtepi16_epi32(q01));
    _mm_storeu_si128(out + 1, _mm_cvtepi16_epi32(_mm_unpackhi_epi64(q01, q01)));
    _mm_storeu_si128(out + 2, _mm_cvtepi16_epi32(q23));
    _mm_storeu_si128(out + 3, _mm_cvtepi16_epi32(_mm_unpackhi_epi64(q23, q23)));
    return CountNonZero(q01, q23);
}

KV_SSE41 int ForwardQuantSse41(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp,
                               bool intra, bool acOnly, int32_t levels[16], int32_t* dc) {
    __m128i r01 = DiffBytesSse41(TwoRowsSse41(src, srcStride), TwoRowsSse41(pred, predStride));
    __m128i r23 = DiffBytesSse41(TwoRowsSse41(src + 2 * srcStride, srcStride), TwoRowsSse41(pred + 2 * predStride, predStride));
    const __m128i any = _mm_or_si128(r01, r23);
    if (_mm_testz_si128(any, any)) return ClearLevels(levels, dc);
    Forward4x4(r01, r23);
    return QuantStoreSse41(r01, r23, qp, intra, acOnly, levels, dc);
}

KV_SSE41 void ForwardQuantPairSse41(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp,
                                    bool intra, bool acOnly, int32_t levels[][16], int32_t dc[2], int n[2]) {
    ForwardQuantPairWith<DiffBytesSse41, QuantStoreSse41>(src, srcStride, pred, predStride, qp, intra, acOnly, levels, dc,
                                                          n);
}

const QuantKernels kQuantSse2 = {ForwardQuantSse2, ForwardQuantPairSse2};
const QuantKernels kQuantSse41 = {ForwardQuantSse41, ForwardQuantPairSse41};
const QuantKernels* const kQuantAll[] = {&kQuantSse2, &kQuantSse41};
// The SSE4.1 kernels use SSSE3 instructions as well: a processor must report both.
const int kQuantCount = (__builtin_cpu_init(), __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3")) ? 2 : 1;
const QuantKernels& kQuant = *kQuantAll[kQuantCount - 1];
}  // namespace

int ForwardQuant4x4(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                    bool acOnly, int32_t levels[16], int32_t* dc) {
    return kQuant.forwardQuant(src, srcStride, pred, predStride, qp, intra, acOnly, levels, dc);
}

void ForwardQuant4x4Pair(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                         bool acOnly, int32_t levels[][16], int32_t dc[2], int n[2]) {
    kQuant.forwardQuantPair(src, srcStride, pred, predStride, qp, intra, acOnly, levels, dc, n);
}

const QuantKernels* const* AllQuantKernels(int* n) {
    *n = kQuantCount;
    return kQuantAll;
}
#else
int ForwardQuant4x4(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                    bool acOnly, int32_t levels[16], int32_t* dc) {
    return ForwardQuant4x4Reference(src, srcStride, pred, predStride, qp, intra, acOnly, levels, dc);
}

void ForwardQuant4x4Pair(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int qp, bool intra,
                         bool acOnly, int32_t levels[][16], int32_t dc[2], int n[2]) {
    for (int b = 0; b < 2; ++b)
        n[b] = ForwardQuant4x4Reference(src + 4 * b, srcStride, pred + 4 * b, predStride, qp, intra, acOnly, levels[b], &dc[b]);
}

const QuantKernels* const* AllQuantKernels(int* n) {
    *n = 0;
    return nullptr;
}
#endif

#ifdef __SSE2__
void InverseDcAdd(int32_t dc, uint8_t* dst, int stride) {
    // The residual saturated to 16 bits, then the saturating steps, clip as the exact sum does.
    const __m128i r = _mm_set1_epi16(static_cast<int16_t>(Clamp((dc + 32) >> 6, -32768, 32767)));
    const __m128i z = _mm_setzero_si128();
    for (int y = 0; y < 4; ++y, dst += stride) {
        int32_t px;
        std::memcpy(&px, dst, 4);
        const __m128i sum = _mm_adds_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(px), z), r);
        px = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
        std::memcpy(dst, &px, 4);
    }
}
#else
void InverseDcAdd(int32_t dc, uint8_t* dst, int stride) {
    const int32_t r = (dc + 32) >> 6;
    for (int y = 0; y < 4; ++y, dst += stride)
        for (int x = 0; x < 4; ++x) dst[x] = static_cast<uint8_t>(Clamp(dst[x] + r, 0, 255));
}
#endif

void Dequant4x4Reference(const int32_t levels[16], int qp, bool acOnly, int32_t coef[16]) {
    const int32_t* v = kPositions.v[qp % 6];
    const int32_t scale = 1 << (qp / 6);
    coef[0] = 0;
    for (int i = acOnly ? 1 : 0; i < 16; ++i) coef[i] = levels[i] * v[i] * scale;
}

#ifdef __SSE2__
namespace {
// Transposes a 4x4 block of 32-bit values held one row per register.
inline void Transpose4(__m128i& r0, __m128i& r1, __m128i& r2, __m128i& r3) {
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
    const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
    r0 = _mm_unpacklo_epi64(t0, t2);
    r1 = _mm_unpackhi_epi64(t0, t2);
    r2 = _mm_unpacklo_epi64(t1, t3);
    r3 = _mm_unpackhi_epi64(t1, t3);
}
// One 1-D inverse pass over four registers (x0 .. x3 the four inputs of each lane).
inline void Inverse4(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3) {
    const __m128i e0 = _mm_add_epi32(x0, x2), e1 = _mm_sub_epi32(x0, x2);
    const __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(x1, 1), x3), e3 = _mm_add_epi32(x1, _mm_srai_epi32(x3, 1));
    x0 = _mm_add_epi32(e0, e3);
    x1 = _mm_add_epi32(e1, e2);
    x2 = _mm_sub_epi32(e1, e2);
    x3 = _mm_sub_epi32(e0, e3);
}
// The inverse of the coefficients held one column per register (the row pass works lane by
// lane), added to the prediction.
inline void InverseAddColumns(__m128i r[4], uint8_t* dst, int stride) {
    Inverse4(r[0], r[1], r[2], r[3]);
    Transpose4(r[0], r[1], r[2], r[3]);  // rows again: the column pass
    Inverse4(r[0], r[1], r[2], r[3]);
    const __m128i round = _mm_set1_epi32(32), z = _mm_setzero_si128();
    __m128i res[4];
    for (int i = 0; i < 4; ++i) res[i] = _mm_srai_epi32(_mm_add_epi32(r[i], round), 6);
    // Two rows at a time; saturating steps give the clamp to 0..255 of the exact sum.
    __m128i px[2];
    for (int h = 0; h < 2; ++h)
        px[h] = _mm_adds_epi16(_mm_unpacklo_epi8(TwoRows(dst + 2 * h * stride, stride), z),
                               _mm_packs_epi32(res[2 * h], res[2 * h + 1]));
    const __m128i bytes = _mm_packus_epi16(px[0], px[1]);
    const int32_t rows[4] = {_mm_cvtsi128_si32(bytes), _mm_cvtsi128_si32(_mm_shuffle_epi32(bytes, 1)),
                             _mm_cvtsi128_si32(_mm_shuffle_epi32(bytes, 2)), _mm_cvtsi128_si32(_mm_shuffle_epi32(bytes, 3))};
    for (int i = 0; i < 4; ++i) std::memcpy(dst + i * stride, &rows[i], 4);
}
}  // namespace

void Inverse4x4Add(const int32_t d[16], uint8_t* dst, int stride) {
    __m128i r[4];
    for (int i = 0; i < 4; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    Transpose4(r[0], r[1], r[2], r[3]);
    InverseAddColumns(r, dst, stride);
}

void DequantAdd4x4(const int32_t levels[16], int qp, const int32_t* dc, uint8_t* dst, int stride) {
    // The levels (|level| <= kMaxLevel) fit 16 bits: packed to rows 0-1 and 2-3, turned to columns
    // while they are 16-bit. The scales (at most 25 << 8, the same at transposed positions) fit 16
    // bits too, the products (at most 2047 * 6400) 32: both halves of each from the 16-bit
    // multiplies, interleaved into the columns the inverse starts from.
    const __m128i* l = reinterpret_cast<const __m128i*>(levels);
    const __m128i* v = reinterpret_cast<const __m128i*>(kPositions.v16[qp]);
    __m128i x01 = _mm_packs_epi32(_mm_loadu_si128(l), _mm_loadu_si128(l + 1));
    __m128i x23 = _mm_packs_epi32(_mm_loadu_si128(l + 2), _mm_loadu_si128(l + 3));
    Transpose4x16(x01, x23);
    const __m128i x[2] = {x01, x23};
    __m128i r[4];
    for (int h = 0; h < 2; ++h) {
        const __m128i m = _mm_loadu_si128(v + h);
        const __m128i lo = _mm_mullo_epi16(x[h], m), hi = _mm_mulhi_epi16(x[h], m);
        r[2 * h] = _mm_unpacklo_epi16(lo, hi);
        r[2 * h + 1] = _mm_unpackhi_epi16(lo, hi);
    }
    if (dc) r[0] = _mm_or_si128(_mm_and_si128(r[0], _mm_set_epi32(-1, -1, -1, 0)), _mm_cvtsi32_si128(*dc));
    InverseAddColumns(r, dst, stride);
}
#else
void Inverse4x4Add(const int32_t d[16], uint8_t* dst, int stride) {
    int32_t g[16];
    for (int i = 0; i < 4; ++i) {  // rows
        const int32_t* r = d + i * 4;
        int32_t e0 = r[0] + r[2], e1 = r[0] - r[2], e2 = (r[1] >> 1) - r[3], e3 = r[1] + (r[3] >> 1);
        g[i * 4 + 0] = e0 + e3;
        g[i * 4 + 1] = e1 + e2;
        g[i * 4 + 2] = e1 - e2;
        g[i * 4 + 3] = e0 - e3;
    }
    for (int j = 0; j < 4; ++j) {  // columns
        int32_t e0 = g[j] + g[8 + j], e1 = g[j] - g[8 + j], e2 = (g[4 + j] >> 1) - g[12 + j], e3 = g[4 + j] + (g[12 + j] >> 1);
        int32_t h[4] = {e0 + e3, e1 + e2, e1 - e2, e0 - e3};
        for (int i = 0; i < 4; ++i) {
            uint8_t* p = dst + i * stride + j;
            *p = static_cast<uint8_t>(Clamp(*p + ((h[i] + 32) >> 6), 0, 255));
        }
    }
}

void DequantAdd4x4(const int32_t levels[16], int qp, const int32_t* dc, uint8_t* dst, int stride) {
    int32_t coef[16];
    Dequant4x4Reference(levels, qp, dc != nullptr, coef);
    if (dc) coef[0] = *dc;
    Inverse4x4Add(coef, dst, stride);
}
#endif

namespace {
// 4x4 Hadamard (rows then columns), no scaling.
void Hadamard4x4(const int32_t in[16], int32_t out[16]) {
    int32_t t[16];
    for (int i = 0; i < 4; ++i) {
        const int32_t* r = in + i * 4;
        int32_t a = r[0] + r[1], b = r[2] + r[3], c = r[0] - r[1], d = r[2] - r[3];
        t[i * 4 + 0] = a + b;
        t[i * 4 + 1] = a - b;
        t[i * 4 + 2] = c - d;
        t[i * 4 + 3] = c + d;
    }
    for (int j = 0; j < 4; ++j) {
        int32_t a = t[j] + t[4 + j], b = t[8 + j] + t[12 + j], c = t[j] - t[4 + j], d = t[8 + j] - t[12 + j];
        out[j] = a + b;
        out[4 + j] = a - b;
        out[8 + j] = c - d;
        out[12 + j] = c + d;
    }
}
}  // namespace

int QuantLumaDc(const int32_t dc[16], int qp, int32_t levels[16]) {
    int32_t h[16];
    Hadamard4x4(dc, h);
    const int shift = 16 + qp / 6;
    const int32_t f = (1 << shift) / 3;
    int n = 0;
    for (int i = 0; i < 16; ++i) {
        levels[i] = QuantOne(h[i] / 2, kQuantMF[qp % 6][0], f, shift);
        n += levels[i] != 0;
    }
    return n;
}

void DequantLumaDc(const int32_t levels[16], int qp, int32_t dc[16]) {
    int32_t f[16];
    Hadamard4x4(levels, f);
    const int32_t scale = kDequantV[qp % 6][0] * 16;
    for (int i = 0; i < 16; ++i) {
        if (qp >= 36)
            dc[i] = f[i] * scale * (1 << (qp / 6 - 6));
        else
            dc[i] = (f[i] * scale + (1 << (5 - qp / 6))) >> (6 - qp / 6);
    }
}

int QuantChromaDc(const int32_t dc[4], int qp, bool intra, int32_t levels[4]) {
    int32_t h[4] = {dc[0] + dc[1] + dc[2] + dc[3], dc[0] - dc[1] + dc[2] - dc[3], dc[0] + dc[1] - dc[2] - dc[3],
                    dc[0] - dc[1] - dc[2] + dc[3]};
    const int shift = kPositions.shift[qp] + 1;
    const int32_t f = kPositions.dcRound[qp][intra], mf = kPositions.mf16[qp][0];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        levels[i] = QuantOne(h[i], mf, f, shift);
        n += levels[i] != 0;
    }
    return n;
}

void DequantChromaDc(const int32_t c[4], int qp, int32_t dc[4]) {
    int32_t f[4] = {c[0] + c[1] + c[2] + c[3], c[0] - c[1] + c[2] - c[3], c[0] + c[1] - c[2] - c[3],
                    c[0] - c[1] - c[2] + c[3]};
    const int32_t scale = kDequantV[qp % 6][0] * 16;
    for (int i = 0; i < 4; ++i) dc[i] = (f[i] * scale * (1 << (qp / 6))) >> 5;
}

}  // namespace kv

