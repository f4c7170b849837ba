#include "pixel.h"

#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <smmintrin.h>
#endif

namespace kv {

namespace {
int SadRef(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
    int s = 0;
    for (int j = 0; j < h; ++j, a += as, b += bs)
        for (int i = 0; i < w; ++i) s += std::abs(a[i] - b[i]);
    return s;
}

int Satd4x4Ref(const uint8_t* a, int as, const uint8_t* b, int bs) {
    int d[16], t[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) d[j * 4 + i] = a[j * as + i] - b[j * bs + i];
    for (int j = 0; j < 4; ++j) {
        int s0 = d[j * 4] + d[j * 4 + 1], s1 = d[j * 4 + 2] + d[j * 4 + 3];
        int d0 = d[j * 4] - d[j * 4 + 1], d1 = d[j * 4 + 2] - d[j * 4 + 3];
        t[j * 4] = s0 + s1;
        t[j * 4 + 1] = s0 - s1;
        t[j * 4 + 2] = d0 - d1;
        t[j * 4 + 3] = d0 + d1;
    }
    int sum = 0;
    for (int i = 0; i < 4; ++i) {
        int s0 = t[i] + t[4 + i], s1 = t[8 + i] + t[12 + i];
        int d0 = t[i] - t[4 + i], d1 = t[8 + i] - t[12 + i];
        sum += std::abs(s0 + s1) + std::abs(s0 - s1) + std::abs(d0 - d1) + std::abs(d0 + d1);
    }
    return (sum + 1) >> 1;
}

int SatdRef(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
    int s = 0;
    for (int j = 0; j < h; j += 4)
        for (int i = 0; i < w; i += 4) s += Satd4x4Ref(a + j * as + i, as, b + j * bs + i, bs);
    return s;
}

int SatdQuartersRef(const uint8_t* a, int as, const uint8_t* b, int bs, int quad[4]) {
    for (int q = 0; q < 4; ++q)
        quad[q] = SatdRef(a + (q >> 1) * 8 * as + (q & 1) * 8, as, b + (q >> 1) * 8 * bs + (q & 1) * 8, bs, 8, 8);
    return quad[0] + quad[1] + quad[2] + quad[3];
}

void Satd4x4LinesRef(const uint8_t* a, int as, const uint8_t* lines, const uint8_t* starts, int n, int* costs) {
    for (int k = 0; k < n; ++k) {
        uint8_t p[16];
        for (int y = 0; y < 4; ++y) std::memcpy(p + 4 * y, lines + starts[4 * k + y], 4);
        costs[k] = Satd4x4Ref(a, as, p, 4);
    }
}

void SatdFlatRef(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
                 int costs[3]) {
    uint8_t p[256];
    costs[0] = costs[1] = 0;
    if (top) {
        for (int y = 0; y < n; ++y) std::memcpy(p + y * n, top, static_cast<size_t>(n));
        costs[0] = SatdRef(a, as, p, n, n, n);
    }
    if (left) {
        for (int y = 0; y < n; ++y) std::memset(p + y * n, left[y * ls], static_cast<size_t>(n));
        costs[1] = SatdRef(a, as, p, n, n, n);
    }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) p[y * n + x] = dc[(y / 4) * (n / 4) + x / 4];
    costs[2] = SatdRef(a, as, p, n, n, n);
}

void SadFlatRef(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
                int costs[3]) {
    costs[0] = costs[1] = costs[2] = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int v = a[y * as + x];
            if (top) costs[0] += std::abs(v - top[x]);
            if (left) costs[1] += std::abs(v - left[y * ls]);
            costs[2] += std::abs(v - dc[(y / 4) * (n / 4) + x / 4]);
        }
}

void FlatTerms16Ref(const uint8_t* a, int as, FlatTerms terms[16]) {
    for (int b = 0; b < 16; ++b) {
        const uint8_t* p = a + (b >> 2) * 4 * as + (b & 3) * 4;
        int t[16];  // rows transformed: t[y * 4 + u]
        for (int y = 0; y < 4; ++y) {
            const int s0 = p[y * as] + p[y * as + 1], s1 = p[y * as + 2] + p[y * as + 3];
            const int d0 = p[y * as] - p[y * as + 1], d1 = p[y * as + 2] - p[y * as + 3];
            t[y * 4] = s0 + s1;
            t[y * 4 + 1] = s0 - s1;
            t[y * 4 + 2] = d0 - d1;
            t[y * 4 + 3] = d0 + d1;
        }
        FlatTerms& f = terms[b];
        int sum = 0, rows = 0, cols = 0;
        for (int u = 0; u < 4; ++u) {
            const int s0 = t[u] + t[4 + u], s1 = t[8 + u] + t[12 + u];
            const int d0 = t[u] - t[4 + u], d1 = t[8 + u] - t[12 + u];
            const int c[4] = {s0 + s1, s0 - s1, d0 - d1, d0 + d1};  // vertical frequencies 0..3
            for (int v = 0; v < 4; ++v) sum += std::abs(c[v]);
            f.rows[u] = static_cast<int16_t>(c[0]);
            rows += std::abs(c[0]);
            if (u == 0)
                for (int v = 0; v < 4; ++v) {
                    f.cols[v] = static_cast<int16_t>(c[v]);
                    cols += std::abs(c[v]);
                }
        }
        f.restRows = sum - rows;
        f.restCols = sum - cols;
        f.restDc = sum - std::abs(f.rows[0]);
    }
}

// The 1-D transform of x[0..3] in the order of the 2-D one, times 4: the line of coefficients of
// rows repeating x (FlatTerms::rows) or of columns repeating it (cols).
void Hadamard4Ref(const uint8_t* x, int out[4]) {
    const int s0 = x[0] + x[1], s1 = x[2] + x[3], d0 = x[0] - x[1], d1 = x[2] - x[3];
    out[0] = 4 * (s0 + s1);
    out[1] = 4 * (s0 - s1);
    out[2] = 4 * (d0 - d1);
    out[3] = 4 * (d0 + d1);
}

void SatdFlat4x4Ref(const FlatTerms& f, const uint8_t* top, const uint8_t* left, int dc, int costs[3]) {
    int line[4];
    costs[0] = costs[1] = 0;
    if (top) {
        Hadamard4Ref(top, line);
        int s = f.restRows;
        for (int u = 0; u < 4; ++u) s += std::abs(f.rows[u] - line[u]);
        costs[0] = (s + 1) >> 1;
    }
    if (left) {
        Hadamard4Ref(left, line);
        int s = f.restCols;
        for (int v = 0; v < 4; ++v) s += std::abs(f.cols[v] - line[v]);
        costs[1] = (s + 1) >> 1;
    }
    costs[2] = (f.restDc + std::abs(f.rows[0] - 16 * dc) + 1) >> 1;
}

void SatdFlat16Ref(const FlatTerms terms[16], const uint8_t* top, const uint8_t* left, int ls, int dc, int costs[3]) {
    costs[0] = costs[1] = costs[2] = 0;
    for (int b = 0; b < 16; ++b) {
        uint8_t l[4];
        if (left)
            for (int y = 0; y < 4; ++y) l[y] = left[((b >> 2) * 4 + y) * ls];
        int c[3];
        SatdFlat4x4Ref(terms[b], top ? top + (b & 3) * 4 : nullptr, left ? l : nullptr, dc, c);
        for (int m = 0; m < 3; ++m) costs[m] += c[m];
    }
}

const PixelKernels kReference = {SadRef, SatdRef, SatdQuartersRef, Satd4x4LinesRef, SatdFlatRef, SadFlatRef, SatdFlat4x4Ref, SatdFlat16Ref, FlatTerms16Ref};

#ifdef __SSE2__
// SAD of a 16 x H block, one vector per row, the rows unrolled (the motion search's blocks).
template <int H>
int Sad16Sse2(const uint8_t* a, int as, const uint8_t* b, int bs) {
    __m128i acc = _mm_setzero_si128();
#pragma GCC unroll 16
    for (int j = 0; j < H; ++j)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j * as)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j * bs))));
    return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
}

// SAD of an 8 x H block, two rows per vector, unrolled (the motion search's 8-wide partitions).
template <int H>
int Sad8Sse2(const uint8_t* a, int as, const uint8_t* b, int bs) {
    auto rows = [](const uint8_t* p, int stride) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
    };
    __m128i acc = _mm_setzero_si128();
#pragma GCC unroll 8
    for (int j = 0; j < H; j += 2) acc = _mm_add_epi64(acc, _mm_sad_epu8(rows(a + j * as, as), rows(b + j * bs, bs)));
    return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
}

int SadSse2(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
    if (w == 16 && h == 16) return Sad16Sse2<16>(a, as, b, bs);
    if (w == 16 && h == 8) return Sad16Sse2<8>(a, as, b, bs);
    if (w == 8 && h == 16) return Sad8Sse2<16>(a, as, b, bs);
    if (w == 8 && h == 8) return Sad8Sse2<8>(a, as, b, bs);
    __m128i acc = _mm_setzero_si128();
    if (w == 16) {  // one vector per row
        for (int j = 0; j < h; ++j, a += as, b += bs)
            acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
        return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
    }
    int tail = 0;
    for (int j = 0; j < h; ++j, a += as, b += bs) {
        int i = 0;
        for (; i + 16 <= w; i += 16)
            acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
        if (i + 8 <= w) {
            acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)),
                                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i))));
            i += 8;
        }
        for (; i < w; ++i) tail += std::abs(a[i] - b[i]);
    }
    return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)) + tail;
}

// Differences of one row of 8 (or 4, the rest zero) samples as 16-bit lanes.
inline __m128i RowDiff(const uint8_t* a, const uint8_t* b, bool four) {
    const __m128i z = _mm_setzero_si128();
    __m128i x, y;
    if (four) {
        int va, vb;
        std::memcpy(&va, a, 4);
        std::memcpy(&vb, b, 4);
        x = _mm_cvtsi32_si128(va);
        y = _mm_cvtsi32_si128(vb);
    } else {
        x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
        y = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
    }
    return _mm_sub_epi16(_mm_unpacklo_epi8(x, z), _mm_unpacklo_epi8(y, z));
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The 4x4 Hadamard transform of two side-by-side blocks (rows as 16-bit lanes, block one in lanes
// 0-3) up to its last row butterfly: columns transformed, the blocks transposed, the first row
// butterfly done. s0 +- s1 and d0 -+ d1 are the four horizontal frequencies.
struct HadamardHalves {
    __m128i s0, d0, s1, d1;
};
inline HadamardHalves Hadamard8x4Halves(__m128i r0, __m128i r1, __m128i r2, __m128i r3) {
    const __m128i s01 = _mm_add_epi16(r0, r1), d01 = _mm_sub_epi16(r0, r1);
    const __m128i s23 = _mm_add_epi16(r2, r3), d23 = _mm_sub_epi16(r2, r3);
    const __m128i v0 = _mm_add_epi16(s01, s23), v1 = _mm_sub_epi16(s01, s23);
    const __m128i v2 = _mm_sub_epi16(d01, d23), v3 = _mm_add_epi16(d01, d23);
    const __m128i a0 = _mm_unpacklo_epi16(v0, v1), a1 = _mm_unpackhi_epi16(v0, v1);
    const __m128i a2 = _mm_unpacklo_epi16(v2, v3), a3 = _mm_unpackhi_epi16(v2, v3);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);  // columns 0|1, 2|3 of one
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);  // and of the other
    const __m128i c0 = _mm_unpacklo_epi64(b0, b2), c1 = _mm_unpackhi_epi64(b0, b2);  // columns 0 and 1
    const __m128i c2 = _mm_unpacklo_epi64(b1, b3), c3 = _mm_unpackhi_epi64(b1, b3);  // columns 2 and 3
    return {_mm_add_epi16(c0, c1), _mm_sub_epi16(c0, c1), _mm_add_epi16(c2, c3), _mm_sub_epi16(c2, c3)};
}

// SATD of two side-by-side 4x4 blocks from the differences of their four rows, as 32-bit partial
// sums. The last butterfly is left out, as |a + b| + |a - b| is 2 max(|a|, |b|): each block's sum
// is even, so its rounded half is exactly the sum of the maxima.
inline __m128i Satd8x4(__m128i r0, __m128i r1, __m128i r2, __m128i r3) {
    const HadamardHalves h = Hadamard8x4Halves(r0, r1, r2, r3);
    // Per lane at most 2 * 2040: 16 bits.
    const __m128i m = _mm_add_epi16(_mm_max_epi16(Abs16(h.s0), Abs16(h.s1)), _mm_max_epi16(Abs16(h.d0), Abs16(h.d1)));
    return _mm_madd_epi16(m, _mm_set1_epi16(1));
}

// SATD of one 4x4 block against predictions, two at a time: the block's rows repeated in both
// halves, each pair of predictions gathered row by row from the lines.
void Satd4x4LinesSse2(const uint8_t* a, int as, const uint8_t* lines, const uint8_t* starts, int n, int* costs) {
    const __m128i z = _mm_setzero_si128();
    __m128i src[4];
    for (int k = 0; k < 4; ++k) {
        int v;
        std::memcpy(&v, a + k * as, 4);
        const __m128i x = _mm_cvtsi32_si128(v);
        src[k] = _mm_unpacklo_epi8(_mm_unpacklo_epi32(x, x), z);
    }
    for (int k = 0; k < n; k += 2) {
        const uint8_t* sa = starts + 4 * k;
        const uint8_t* sb = k + 1 < n ? sa + 4 : sa;
        __m128i d[4];
        for (int y = 0; y < 4; ++y) {
            int va, vb;
            std::memcpy(&va, lines + sa[y], 4);
            std::memcpy(&vb, lines + sb[y], 4);
            const __m128i row = _mm_unpacklo_epi32(_mm_cvtsi32_si128(va), _mm_cvtsi32_si128(vb));
            d[y] = _mm_sub_epi16(src[y], _mm_unpacklo_epi8(row, z));
        }
        __m128i r = Satd8x4(d[0], d[1], d[2], d[3]);
        r = _mm_add_epi32(r, _mm_shuffle_epi32(r, _MM_SHUFFLE(2, 3, 0, 1)));  // lane 0: first, lane 2: second
        costs[k] = _mm_cvtsi128_si32(r);
        if (k + 1 < n) costs[k + 1] = _mm_cvtsi128_si32(_mm_srli_si128(r, 8));
    }
}

// Transforms two side-by-side 4x4 blocks (rows as 16-bit lanes, block one in lanes 0-3). out[i]
// holds horizontal frequency i, vertical 0-3 of block one in lanes 0-3 and of block two in lanes 4-7.
inline void Hadamard8x4(__m128i r0, __m128i r1, __m128i r2, __m128i r3, __m128i out[4]) {
    const HadamardHalves h = Hadamard8x4Halves(r0, r1, r2, r3);
    out[0] = _mm_add_epi16(h.s0, h.s1);
    out[1] = _mm_sub_epi16(h.s0, h.s1);
    out[2] = _mm_sub_epi16(h.d0, h.d1);
    out[3] = _mm_add_epi16(h.d0, h.d1);
}

inline __m128i Row8(const uint8_t* a) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)), _mm_setzero_si128());
}

// The transform of a flat prediction is that of its rows (or columns) alone, in one row (or
// column) of coefficients; SATD against it is that of the source's transform minus it. Each
// difference is the transform of a block of differences (at most 16 * 255), so four of them
// summed fit 16 bits.
// Inlined into SatdFlatSse2 with n as a constant.
[[gnu::always_inline]] inline void SatdFlatBlocks(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left,
                                                  int ls, const uint8_t* dc, int costs[3]) {
    const __m128i ones = _mm_set1_epi16(1);
    __m128i acc[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    // The vertical prediction's transform per strip of 8 columns, the horizontal one's per band
    // of 4 rows (the same in every strip).
    __m128i pv[2][4];
    if (top)
        for (int i = 0; i < n; i += 8) {
            const __m128i t = Row8(top + i);
            Hadamard8x4(t, t, t, t, pv[i / 8]);
        }
    for (int j = 0; j < n; j += 4) {
        __m128i ph[4];
        if (left) {
            const uint8_t* l = left + j * ls;
            Hadamard8x4(_mm_set1_epi16(l[0]), _mm_set1_epi16(l[ls]), _mm_set1_epi16(l[2 * ls]), _mm_set1_epi16(l[3 * ls]),
                        ph);
        }
        for (int i = 0; i < n; i += 8) {
            const uint8_t* r = a + j * as + i;
            __m128i c[4];
            Hadamard8x4(Row8(r), Row8(r + as), Row8(r + 2 * as), Row8(r + 3 * as), c);
            const __m128i rest = _mm_add_epi16(_mm_add_epi16(Abs16(c[1]), Abs16(c[2])), Abs16(c[3]));
            if (top) {
                const __m128i* p = pv[i / 8];
                __m128i v = Abs16(_mm_sub_epi16(c[0], p[0]));
                for (int k = 1; k < 4; ++k) v = _mm_add_epi16(v, Abs16(_mm_sub_epi16(c[k], p[k])));
                acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(v, ones));
            }
            if (left) {
                const __m128i h = _mm_add_epi16(Abs16(_mm_sub_epi16(c[0], ph[0])), rest);
                acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(h, ones));
            }
            const uint8_t* d = dc + (j / 4) * (n / 4) + i / 4;
            const __m128i pd = _mm_setr_epi16(static_cast<int16_t>(16 * d[0]), 0, 0, 0, static_cast<int16_t>(16 * d[1]), 0,
                                              0, 0);
            const __m128i f = _mm_add_epi16(Abs16(_mm_sub_epi16(c[0], pd)), rest);
            acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(f, ones));
        }
    }
    for (int m = 0; m < 3; ++m) {
        __m128i s = _mm_add_epi32(acc[m], _mm_shuffle_epi32(acc[m], _MM_SHUFFLE(1, 0, 3, 2)));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
        costs[m] = _mm_cvtsi128_si32(s) >> 1;  // every 4x4 block's sum is even
    }
}

void SatdFlatSse2(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
                  int costs[3]) {
    if (n == 16) SatdFlatBlocks(a, as, 16, top, left, ls, dc, costs);
    else SatdFlatBlocks(a, as, 8, top, left, ls, dc, costs);
}

// Inlined into SatdSse2 with the common sizes as constants (the loops then unroll).
[[gnu::always_inline]] inline int SatdBlocks(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
    const __m128i z = _mm_setzero_si128();
    __m128i acc = _mm_setzero_si128();
    for (int j = 0; j < h; j += 4) {
        const uint8_t* ra = a + j * as;
        const uint8_t* rb = b + j * bs;
        int i = 0;
        for (; i + 16 <= w; i += 16) {
            __m128i lo[4], hi[4];
            for (int k = 0; k < 4; ++k) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + k * as + i));
                const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + k * bs + i));
                lo[k] = _mm_sub_epi16(_mm_unpacklo_epi8(x, z), _mm_unpacklo_epi8(y, z));
                hi[k] = _mm_sub_epi16(_mm_unpackhi_epi8(x, z), _mm_unpackhi_epi8(y, z));
            }
            acc = _mm_add_epi32(acc, Satd8x4(lo[0], lo[1], lo[2], lo[3]));
            acc = _mm_add_epi32(acc, Satd8x4(hi[0], hi[1], hi[2], hi[3]));
        }
        for (; i < w; i += 8) {
            const bool four = i + 8 > w;
            acc = _mm_add_epi32(acc, Satd8x4(RowDiff(ra + i, rb + i, four), RowDiff(ra + as + i, rb + bs + i, four),
                                             RowDiff(ra + 2 * as + i, rb + 2 * bs + i, four),
                                             RowDiff(ra + 3 * as + i, rb + 3 * bs + i, four)));
        }
    }
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(acc);
}

int SatdSse2(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
    if (w == 16 && h == 16) return SatdBlocks(a, as, b, bs, 16, 16);
    if (w == 8 && h == 8) return SatdBlocks(a, as, b, bs, 8, 8);
    return SatdBlocks(a, as, b, bs, w, h);
}

// SatdSse2 over 16x16, the left and right halves of the top and bottom halves summed apart.
int SatdQuartersSse2(const uint8_t* a, int as, const uint8_t* b, int bs, int quad[4]) {
    const __m128i z = _mm_setzero_si128();
    // The two quarters side by side over rows j .. j + 3, into left and right.
    auto band = [&](int j, __m128i& left, __m128i& right) {
        const uint8_t* ra = a + j * as;
        const uint8_t* rb = b + j * bs;
        __m128i lo[4], hi[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + k * as));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + k * bs));
            lo[k] = _mm_sub_epi16(_mm_unpacklo_epi8(x, z), _mm_unpacklo_epi8(y, z));
            hi[k] = _mm_sub_epi16(_mm_unpackhi_epi8(x, z), _mm_unpackhi_epi8(y, z));
        }
        left = _mm_add_epi32(left, Satd8x4(lo[0], lo[1], lo[2], lo[3]));
        right = _mm_add_epi32(right, Satd8x4(hi[0], hi[1], hi[2], hi[3]));
    };
    __m128i acc[4] = {z, z, z, z};
    band(0, acc[0], acc[1]);
    band(4, acc[0], acc[1]);
    band(8, acc[2], acc[3]);
    band(12, acc[2], acc[3]);
    // Horizontal sums of the four accumulators at once: lane q of the result is quad q.
    const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(acc[0], acc[1]), _mm_unpackhi_epi32(acc[0], acc[1]));
    const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(acc[2], acc[3]), _mm_unpackhi_epi32(acc[2], acc[3]));
    const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(quad), sums);
    return quad[0] + quad[1] + quad[2] + quad[3];
}

// One row of n (8 or 16) samples per vector; rows of 8 leave the high half zero in every operand,
// which adds nothing to the sums.
template <int n>
void SadFlatRows(const uint8_t* a, int as, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc, int costs[3]) {
    auto load = [](const uint8_t* p) {
        return n == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    };
    // Four copies of v in a 32-bit lane, and in each lane a row of n covers.
    auto four = [](int v) { return static_cast<int>(static_cast<uint32_t>(v) * 0x01010101u); };
    auto spread = [&four](int v) {
        const __m128i x = _mm_cvtsi32_si128(four(v));
        return n == 16 ? _mm_shuffle_epi32(x, 0) : _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 1, 0, 0));
    };
    __m128i acc[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    const __m128i t = top ? load(top) : _mm_setzero_si128();
    for (int band = 0; band < n / 4; ++band) {
        const uint8_t* d = dc + band * (n / 4);
        const __m128i dv = n == 16 ? _mm_setr_epi32(four(d[0]), four(d[1]), four(d[2]), four(d[3]))
                                   : _mm_setr_epi32(four(d[0]), four(d[1]), 0, 0);
        for (int y = band * 4; y < band * 4 + 4; ++y) {
            const __m128i r = load(a + y * as);
            if (top) acc[0] = _mm_add_epi64(acc[0], _mm_sad_epu8(r, t));
            if (left) acc[1] = _mm_add_epi64(acc[1], _mm_sad_epu8(r, spread(left[y * ls])));
            acc[2] = _mm_add_epi64(acc[2], _mm_sad_epu8(r, dv));
        }
    }
    for (int m = 0; m < 3; ++m) costs[m] = _mm_cvtsi128_si32(acc[m]) + (n == 16 ? _mm_cvtsi128_si32(_mm_srli_si128(acc[m], 8)) : 0);
}

void SadFlatSse2(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
                 int costs[3]) {
    if (n == 16) SadFlatRows<16>(a, as, top, left, ls, dc, costs);
    else SadFlatRows<8>(a, as, top, left, ls, dc, costs);
}

// The 1-D transform of each group of 4 lanes of x (16-bit), times 4, in the order of
// FlatTerms::rows: two butterfly stages, partner lanes swapped and one side negated.
inline __m128i LineTransform(__m128i x) {
    const __m128i pairs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    const __m128i r1 = _mm_add_epi16(_mm_mullo_epi16(x, _mm_setr_epi16(1, -1, 1, -1, 1, -1, 1, -1)), pairs);  // s0 d0 s1 d1
    const __m128i halves = _mm_shufflehi_epi16(_mm_shufflelo_epi16(r1, _MM_SHUFFLE(1, 0, 3, 2)), _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i r2 = _mm_add_epi16(_mm_mullo_epi16(r1, _mm_setr_epi16(1, 1, -1, -1, 1, 1, -1, -1)), halves);
    // r2 holds the frequencies in the order 0, 3, 1, 2.
    return _mm_slli_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(r2, _MM_SHUFFLE(1, 3, 2, 0)), _MM_SHUFFLE(1, 3, 2, 0)), 2);
}

// top and left in one vector of 16-bit lanes, both transformed at once.
void SatdFlat4x4Sse2(const FlatTerms& f, const uint8_t* top, const uint8_t* left, int dc, int costs[3]) {
    int t = 0, l = 0;
    if (top) std::memcpy(&t, top, 4);
    if (left) std::memcpy(&l, left, 4);
    const __m128i line = LineTransform(
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(t), _mm_cvtsi32_si128(l)), _mm_setzero_si128()));
    // Differences up to 2 * 4080: 16 bits.
    const __m128i d = Abs16(_mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.rows)), line));
    __m128i s = _mm_madd_epi16(d, _mm_set1_epi16(1));
    s = _mm_add_epi32(s, _mm_srli_si128(s, 4));  // lane 0: rows, lane 2: columns
    costs[0] = top ? (f.restRows + _mm_cvtsi128_si32(s) + 1) >> 1 : 0;
    costs[1] = left ? (f.restCols + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)) + 1) >> 1 : 0;
    costs[2] = (f.restDc + std::abs(f.rows[0] - 16 * dc) + 1) >> 1;
}

// Each block's rows and cols against the lines of its column of blocks (top) and row (left), one
// vector per block; the sums of the rest and every block's sum even (its half exact), as in
// SatdFlatSse2.
void SatdFlat16Sse2(const FlatTerms terms[16], const uint8_t* top, const uint8_t* left, int ls, int dc, int costs[3]) {
    const __m128i z = _mm_setzero_si128();
    __m128i tl[2] = {z, z}, ll[2] = {z, z};  // lines of blocks 0, 1 | 2, 3 (columns / rows of blocks)
    if (top) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
        tl[0] = LineTransform(_mm_unpacklo_epi8(t, z));
        tl[1] = LineTransform(_mm_unpackhi_epi8(t, z));
    }
    if (left) {
        alignas(16) uint8_t l[16];
        for (int y = 0; y < 16; ++y) l[y] = left[y * ls];
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(l));
        ll[0] = LineTransform(_mm_unpacklo_epi8(v, z));
        ll[1] = LineTransform(_mm_unpackhi_epi8(v, z));
    }
    __m128i acc = z;  // rows sums in lanes 0, 1; cols in 2, 3
    int rest[3] = {0, 0, 0};
    for (int b = 0; b < 16; ++b) {
        const FlatTerms& f = terms[b];
        const int bx = b & 3, by = b >> 2;
        const __m128i tv = bx & 1 ? _mm_srli_si128(tl[bx >> 1], 8) : tl[bx >> 1];
        const __m128i lv = by & 1 ? _mm_srli_si128(ll[by >> 1], 8) : ll[by >> 1];
        const __m128i line = _mm_unpacklo_epi64(tv, lv);
        const __m128i d = Abs16(_mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.rows)), line));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(d, _mm_set1_epi16(1)));
        rest[0] += f.restRows;
        rest[1] += f.restCols;
        rest[2] += f.restDc + std::abs(f.rows[0] - 16 * dc);
    }
    acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 4));
    costs[0] = top ? (rest[0] + _mm_cvtsi128_si32(acc)) >> 1 : 0;
    costs[1] = left ? (rest[1] + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8))) >> 1 : 0;
    costs[2] = rest[2] >> 1;
}

// Two side-by-side blocks per transform: Hadamard8x4's outputs hold the first block's coefficients
// in their low halves, the second's in their high ones (each at most 16 * 255).
void FlatTerms16Sse2(const uint8_t* a, int as, FlatTerms terms[16]) {
    const __m128i z = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    for (int by = 0; by < 4; ++by) {
        __m128i lo[4], hi[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + (by * 4 + k) * as));
            lo[k] = _mm_unpacklo_epi8(x, z);
            hi[k] = _mm_unpackhi_epi8(x, z);
        }
        for (int half = 0; half < 2; ++half) {
            __m128i o[4];
            const __m128i* r = half ? hi : lo;
            Hadamard8x4(r[0], r[1], r[2], r[3], o);
            // Vertical frequency 0 of each horizontal one (lane 0 of the first block, 4 of the
            // second), then horizontal frequency 0: rows | cols of each block.
            const __m128i first = _mm_unpacklo_epi32(_mm_unpacklo_epi16(o[0], o[1]), _mm_unpacklo_epi16(o[2], o[3]));
            const __m128i second = _mm_unpacklo_epi32(_mm_unpackhi_epi16(o[0], o[1]), _mm_unpackhi_epi16(o[2], o[3]));
            const __m128i line[2] = {_mm_unpacklo_epi64(first, o[0]), _mm_unpacklo_epi64(second, _mm_srli_si128(o[0], 8))};
            // Four absolute values per lane: at most 4 * 4080, within 16 bits.
            const __m128i m = _mm_add_epi16(_mm_add_epi16(Abs16(o[0]), Abs16(o[1])), _mm_add_epi16(Abs16(o[2]), Abs16(o[3])));
            __m128i all = _mm_madd_epi16(m, ones);
            all = _mm_add_epi32(all, _mm_srli_si128(all, 4));  // lane 0: first block, lane 2: second
            const __m128i l0 = _mm_madd_epi16(Abs16(line[0]), ones), l1 = _mm_madd_epi16(Abs16(line[1]), ones);
            __m128i rows = _mm_unpacklo_epi64(l0, l1), cols = _mm_unpackhi_epi64(l0, l1);
            rows = _mm_sub_epi32(all, _mm_add_epi32(rows, _mm_srli_si128(rows, 4)));
            cols = _mm_sub_epi32(all, _mm_add_epi32(cols, _mm_srli_si128(cols, 4)));
            for (int k = 0; k < 2; ++k) {
                FlatTerms& f = terms[by * 4 + half * 2 + k];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(f.rows), line[k]);
                f.restRows = _mm_cvtsi128_si32(_mm_srli_si128(rows, 8 * k));
                f.restCols = _mm_cvtsi128_si32(_mm_srli_si128(cols, 8 * k));
                f.restDc = _mm_cvtsi128_si32(_mm_srli_si128(all, 8 * k)) - std::abs(f.rows[0]);
            }
        }
    }
}

const PixelKernels kSse2 = {SadSse2, SatdSse2, SatdQuartersSse2, Satd4x4LinesSse2, SatdFlatSse2, SadFlatSse2, SatdFlat4x4Sse2, SatdFlat16Sse2, FlatTerms16Sse2};

// ---- SSSE3 / SSE4.1: the horizontal transform from bytes -------------------------------------
// A row of four 4-sample groups x0..x3 (16 bytes) multiplied and added by byte pairs gives the
// pair sums x0 + x1, x2 + x3 (s) and differences x0 - x1, x2 - x3 (d) of every group; adding and
// subtracting neighbouring lanes of (s, d) then gives the four horizontal frequencies. The
// groups are the 4x4 blocks side by side, or (one 4x4 block against several predictions) the
// predictions. The transform is linear, so that of a difference is the difference of the
// transforms; every stage is taken on the difference of the two sides' pair sums (at most
// 2 * 255 apart).
#define KV_SSE41 __attribute__((target("sse4.1")))

// Pair sums and differences of the bytes of x.
struct Pairs {
    __m128i s, d;
};
KV_SSE41 inline Pairs PairsOf(__m128i x) {
    return {_mm_maddubs_epi16(x, _mm_set1_epi8(1)), _mm_maddubs_epi16(x, _mm_set1_epi16(static_cast<int16_t>(0xFF01)))};
}

// The horizontal transform of one row of a against one of b: p holds frequency 0 of each group
// in lanes 0-3 and frequency (x0 - x1) + (x2 - x3) in lanes 4-7; m (x0 + x1) - (x2 + x3) and
// (x0 - x1) - (x2 - x3). At most 4 * 255 in magnitude.
struct RowCoefs {
    __m128i p, m;
};
KV_SSE41 inline RowCoefs Horizontal(__m128i s, __m128i d) { return {_mm_hadd_epi16(s, d), _mm_hsub_epi16(s, d)}; }
KV_SSE41 inline RowCoefs RowTransform(const Pairs& a, const Pairs& b) {
    return Horizontal(_mm_sub_epi16(a.s, b.s), _mm_sub_epi16(a.d, b.d));
}
KV_SSE41 inline RowCoefs RowTransform(__m128i x) {
    const Pairs q = PairsOf(x);
    return Horizontal(q.s, q.d);
}

// SATD of the four groups of four transformed rows: the vertical transform's first stage, and
// for its last |u + v| + |u - v| = 2 max(|u|, |v|) (every group's sum even, its rounded half the
// sum of the maxima). Lane g and g + 4 hold group g's part; each at most 4 * 2040.
KV_SSE41 inline __m128i SatdOfRows(const RowCoefs r[4]) {
    __m128i sum = _mm_setzero_si128();
    for (int h = 0; h < 2; ++h) {
        const __m128i r0 = h ? r[0].m : r[0].p, r1 = h ? r[1].m : r[1].p;
        const __m128i r2 = h ? r[2].m : r[2].p, r3 = h ? r[3].m : r[3].p;
        const __m128i a = _mm_add_epi16(r0, r1), b = _mm_sub_epi16(r0, r1);
        const __m128i c = _mm_add_epi16(r2, r3), d = _mm_sub_epi16(r2, r3);
        sum = _mm_add_epi16(sum, _mm_max_epi16(_mm_abs_epi16(a), _mm_abs_epi16(c)));
        sum = _mm_add_epi16(sum, _mm_max_epi16(_mm_abs_epi16(b), _mm_abs_epi16(d)));
    }
    return sum;
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Rows y and y + 4 of an 8-wide block side by side: the four 4x4 blocks of an 8x8 one in raster order.
inline __m128i Load8x2(const uint8_t* p, int stride) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * stride)));
}

// SATD of four 4x4 blocks whose rows k are the 16 bytes load(a + k * as), load(b + k * bs), as
// 32-bit lanes: blocks 0 and 1 summed in lanes 0 and 2, blocks 2 and 3 in lanes 1 and 3.
template <typename Load>
KV_SSE41 inline __m128i Satd4Blocks(const uint8_t* a, int as, const uint8_t* b, int bs, Load load) {
    RowCoefs r[4];
    for (int k = 0; k < 4; ++k) r[k] = RowTransform(PairsOf(load(a + k * as, as)), PairsOf(load(b + k * bs, bs)));
    return _mm_madd_epi16(SatdOfRows(r), _mm_set1_epi16(1));
}

KV_SSE41 inline int SumLanes(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtsi128_si32(_mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1))));
}

// Widths that are multiples of 16 by strips of 16x4, multiples of 8 by cells of 8x8 (heights
// multiples of 8); other sizes as SatdSse2.
[[gnu::always_inline]] KV_SSE41 inline int SatdBlocksSse41(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
    __m128i acc = _mm_setzero_si128();
    if (w % 16 == 0) {
        auto load = [](const uint8_t* p, int) { return Load16(p); };
        for (int j = 0; j < h; j += 4)
            for (int i = 0; i < w; i += 16) acc = _mm_add_epi32(acc, Satd4Blocks(a + j * as + i, as, b + j * bs + i, bs, load));
    } else {
        for (int j = 0; j < h; j += 8)
            for (int i = 0; i < w; i += 8) acc = _mm_add_epi32(acc, Satd4Blocks(a + j * as + i, as, b + j * bs + i, bs, Load8x2));
    }
    return SumLanes(acc);
}

KV_SSE41 int SatdSse41(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
    if (w == 16 && h == 16) return SatdBlocksSse41(a, as, b, bs, 16, 16);
    if (w == 8 && h == 8) return SatdBlocksSse41(a, as, b, bs, 8, 8);
    if (w % 16 == 0 || (w % 8 == 0 && h % 8 == 0)) return SatdBlocksSse41(a, as, b, bs, w, h);
    return SatdSse2(a, as, b, bs, w, h);
}

// Strips of 16x4: lanes 0 and 2 the left quarter's blocks, 1 and 3 the right one's.
KV_SSE41 int SatdQuartersSse41(const uint8_t* a, int as, const uint8_t* b, int bs, int quad[4]) {
    auto load = [](const uint8_t* p, int) { return Load16(p); };
    __m128i half[2];
    for (int t = 0; t < 2; ++t) {
        const int j = 8 * t;
        const __m128i v = _mm_add_epi32(Satd4Blocks(a + j * as, as, b + j * bs, bs, load),
                                        Satd4Blocks(a + (j + 4) * as, as, b + (j + 4) * bs, bs, load));
        half[t] = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));  // left, right
    }
    const __m128i sums = _mm_unpacklo_epi64(half[0], half[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(quad), sums);
    return SumLanes(sums);
}

// Four 4-byte rows side by side, loaded apart and joined in two steps (a short dependency chain).
inline __m128i Gather4(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3) {
    auto load = [](const uint8_t* p) {
        int v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    };
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(load(p0), load(p1)), _mm_unpacklo_epi32(load(p2), load(p3)));
}

// One 4x4 block against four predictions at a time, one per group (the block's rows repeated
// in every group), then two at a time: groups (first prediction, row y), (second, y), (first,
// y + 2), (second, y + 2) for y 0 and 1, the block's rows in the same places. There the
// vertical transform's first stage pairs the two registers and its last groups 0 and 2, 1 and
// 3 of each, brought side by side by one shuffle of the absolute values.
KV_SSE41 void Satd4x4LinesSse41(const uint8_t* a, int as, const uint8_t* lines, const uint8_t* starts, int n, int* costs) {
    auto load4 = [](const uint8_t* p) {
        int v;
        std::memcpy(&v, p, 4);
        return v;
    };
    int rows[4];
    for (int y = 0; y < 4; ++y) rows[y] = load4(a + y * as);
    int k = 0;
    if (n >= 4) {
        RowCoefs r[4];
        for (int y = 0; y < 4; ++y) {
            const __m128i x = Gather4(lines + starts[y], lines + starts[4 + y], lines + starts[8 + y], lines + starts[12 + y]);
            r[y] = RowTransform(PairsOf(_mm_set1_epi32(rows[y])), PairsOf(x));
        }
        const __m128i v = SatdOfRows(r);  // each prediction's sum at most 8 * 2040
        _mm_storeu_si128(reinterpret_cast<__m128i*>(costs), _mm_cvtepu16_epi32(_mm_add_epi16(v, _mm_srli_si128(v, 8))));
        k = 4;
    }
    if (k == n) return;
    Pairs src[2];
    for (int y = 0; y < 2; ++y) src[y] = PairsOf(_mm_setr_epi32(rows[y], rows[y], rows[y + 2], rows[y + 2]));
    for (; k < n; k += 2) {
        const uint8_t* s0 = starts + 4 * k;
        const uint8_t* s1 = k + 1 < n ? s0 + 4 : s0;
        RowCoefs r[2];
        for (int y = 0; y < 2; ++y) {
            const __m128i x = Gather4(lines + s0[y], lines + s1[y], lines + s0[y + 2], lines + s1[y + 2]);
            r[y] = RowTransform(src[y], PairsOf(x));
        }
        __m128i sum = _mm_setzero_si128();
        for (int h = 0; h < 2; ++h) {
            const __m128i x = h ? r[0].m : r[0].p, y = h ? r[1].m : r[1].p;
            const __m128 u = _mm_castsi128_ps(_mm_abs_epi16(_mm_add_epi16(x, y)));
            const __m128 v = _mm_castsi128_ps(_mm_abs_epi16(_mm_sub_epi16(x, y)));
            sum = _mm_add_epi16(sum, _mm_max_epi16(_mm_castps_si128(_mm_shuffle_ps(u, v, _MM_SHUFFLE(2, 0, 2, 0))),
                                                   _mm_castps_si128(_mm_shuffle_ps(u, v, _MM_SHUFFLE(3, 1, 3, 1)))));
        }
        // Every 32-bit lane holds (first, second); each prediction's sum is 8 maxima, at most 8 * 2040.
        sum = _mm_add_epi16(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
        sum = _mm_add_epi16(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
        const int both = _mm_cvtsi128_si32(sum);
        costs[k] = both & 0xFFFF;
        if (k + 1 < n) costs[k + 1] = static_cast<int>(static_cast<uint32_t>(both) >> 16);
    }
}

// The vertical transform of four rows of lanes: frequencies in the order the horizontal
// transform gives them from four lanes (RowCoefs p lanes 0-3, m lanes 0-3, p 4-7, m 4-7).
KV_SSE41 inline void Vertical(const __m128i r[4], __m128i v[4]) {
    const __m128i a = _mm_add_epi16(r[0], r[1]), b = _mm_sub_epi16(r[0], r[1]);
    const __m128i c = _mm_add_epi16(r[2], r[3]), d = _mm_sub_epi16(r[2], r[3]);
    v[0] = _mm_add_epi16(a, c);
    v[1] = _mm_sub_epi16(a, c);
    v[2] = _mm_add_epi16(b, d);
    v[3] = _mm_sub_epi16(b, d);
}

// As SatdFlatSse2, four blocks per step (a strip of 16x4, or the whole 8x8 block with rows y and
// y + 4 side by side): the source's coefficients c(u, v) in p[v] (u 0 in lanes 0-3) and m[v].
// The vertical prediction changes only p[0] and m[0] (by four times the top's horizontal
// transform), the horizontal one only lanes 0-3 of every p[v] (four times the left's 1-D
// transform, which the horizontal transform of the left column as a row gives), the DC one
// only lanes 0-3 of p[0]. Each lane sums 8 coefficients of one difference block, at most
// 8 * 4080: 16 bits.
template <int n>
KV_SSE41 void SatdFlatBlocksSse41(const uint8_t* a, int as, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
                                  int costs[3]) {
    const __m128i z = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    RowCoefs t{z, z}, l{z, z};
    if (top) {
        const __m128i row = n == 16 ? Load16(top) : Load8x2(top, 0);
        t = RowTransform(row);
        t = {_mm_slli_epi16(t.p, 2), _mm_slli_epi16(t.m, 2)};
    }
    if (left) {
        alignas(16) uint8_t col[16] = {};
        for (int y = 0; y < n; ++y) col[y] = left[y * ls];
        l = RowTransform(_mm_load_si128(reinterpret_cast<const __m128i*>(col)));
        l = {_mm_slli_epi16(l.p, 2), _mm_slli_epi16(l.m, 2)};
    }
    // Which lanes of l go to lanes 0-3 of each strip: its group of four rows (16), or groups 0
    // and 1 to blocks 0, 1 and 2, 3 (8); the upper lanes cleared.
    const __m128i pick = n == 16 ? _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, -128, -128, -128, -128, -128, -128, -128, -128)
                                 : _mm_setr_epi8(0, 1, 0, 1, 2, 3, 2, 3, -128, -128, -128, -128, -128, -128, -128, -128);
    __m128i acc[3] = {z, z, z};
    for (int j = 0; j < (n == 16 ? 4 : 1); ++j) {
        RowCoefs r[4];
        for (int k = 0; k < 4; ++k) {
            const uint8_t* row = a + (4 * j + k) * as;
            r[k] = RowTransform(n == 16 ? Load16(row) : Load8x2(row, as));
        }
        __m128i p[4], m[4];
        const __m128i rp[4] = {r[0].p, r[1].p, r[2].p, r[3].p}, rm[4] = {r[0].m, r[1].m, r[2].m, r[3].m};
        Vertical(rp, p);
        Vertical(rm, m);
        const __m128i m0 = _mm_abs_epi16(m[0]);
        const __m128i restP = _mm_add_epi16(_mm_add_epi16(_mm_abs_epi16(p[1]), _mm_abs_epi16(p[2])), _mm_abs_epi16(p[3]));
        const __m128i restM = _mm_add_epi16(_mm_add_epi16(_mm_abs_epi16(m[1]), _mm_abs_epi16(m[2])), _mm_abs_epi16(m[3]));
        const __m128i rest = _mm_add_epi16(restP, restM);
        int d4;
        std::memcpy(&d4, dc + 4 * j, 4);
        const __m128i dcv = _mm_slli_epi16(_mm_cvtepu8_epi16(_mm_cvtsi32_si128(d4)), 4);
        const __m128i f = _mm_add_epi16(_mm_add_epi16(_mm_abs_epi16(_mm_sub_epi16(p[0], dcv)), m0), rest);
        acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(f, ones));
        if (top) {
            const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_abs_epi16(_mm_sub_epi16(p[0], t.p)), _mm_abs_epi16(_mm_sub_epi16(m[0], t.m))), rest);
            acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(v, ones));
        }
        if (left) {
            const __m128i lo = _mm_add_epi8(pick, _mm_set1_epi8(static_cast<char>(2 * j))), hi = _mm_add_epi8(lo, _mm_set1_epi8(8));
            const __m128i lv[4] = {_mm_shuffle_epi8(l.p, lo), _mm_shuffle_epi8(l.m, lo), _mm_shuffle_epi8(l.p, hi),
                                   _mm_shuffle_epi8(l.m, hi)};
            __m128i h = _mm_add_epi16(m0, restM);
            for (int v = 0; v < 4; ++v) h = _mm_add_epi16(h, _mm_abs_epi16(_mm_sub_epi16(p[v], lv[v])));
            acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(h, ones));
        }
    }
    costs[0] = top ? SumLanes(acc[0]) >> 1 : 0;  // every 4x4 block's sum is even
    costs[1] = left ? SumLanes(acc[1]) >> 1 : 0;
    costs[2] = SumLanes(acc[2]) >> 1;
}

KV_SSE41 void SatdFlatSse41(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
                            int costs[3]) {
    if (n == 16) SatdFlatBlocksSse41<16>(a, as, top, left, ls, dc, costs);
    else SatdFlatBlocksSse41<8>(a, as, top, left, ls, dc, costs);
}

// As FlatTerms16Sse2, a strip of four blocks per step: in p[v] (lanes 0-3) the coefficients of
// horizontal frequency 0 and vertical v, which with p[0] and m[0] whole hold cols and rows; the
// sums widened to 32 bits (a block's sum, at most 4080 + 15 * 2040, passes 16 bits).
KV_SSE41 void FlatTerms16Sse41(const uint8_t* a, int as, FlatTerms terms[16]) {
    const __m128i z = _mm_setzero_si128();
    auto widen = [z](__m128i v) { return _mm_add_epi32(_mm_unpacklo_epi16(v, z), _mm_unpackhi_epi16(v, z)); };
    for (int j = 0; j < 4; ++j) {
        RowCoefs r[4];
        for (int k = 0; k < 4; ++k) r[k] = RowTransform(Load16(a + (4 * j + k) * as));
        __m128i p[4], m[4];
        const __m128i rp[4] = {r[0].p, r[1].p, r[2].p, r[3].p}, rm[4] = {r[0].m, r[1].m, r[2].m, r[3].m};
        Vertical(rp, p);
        Vertical(rm, m);
        const __m128i p0 = _mm_abs_epi16(p[0]);
        const __m128i line = _mm_add_epi16(p0, _mm_abs_epi16(m[0]));
        const __m128i col = _mm_add_epi16(_mm_add_epi16(p0, _mm_abs_epi16(p[1])), _mm_add_epi16(_mm_abs_epi16(p[2]), _mm_abs_epi16(p[3])));
        const __m128i all = _mm_add_epi16(_mm_add_epi16(line, _mm_abs_epi16(m[1])),
                                          _mm_add_epi16(_mm_add_epi16(_mm_abs_epi16(p[1]), _mm_abs_epi16(m[2])),
                                                        _mm_add_epi16(_mm_abs_epi16(p[2]), _mm_add_epi16(_mm_abs_epi16(p[3]), _mm_abs_epi16(m[3])))));
        const __m128i sum = widen(all);
        const __m128i restRows = _mm_sub_epi32(sum, widen(line));
        const __m128i restCols = _mm_sub_epi32(sum, _mm_cvtepu16_epi32(col));
        const __m128i restDc = _mm_sub_epi32(sum, _mm_cvtepu16_epi32(p0));
        // rows: frequencies (0, m, m upper, p upper) of vertical 0; cols: p[0], p[1], p[3], p[2].
        const __m128i ra = _mm_unpacklo_epi16(p[0], m[0]), rb = _mm_unpackhi_epi16(m[0], p[0]);
        const __m128i ca = _mm_unpacklo_epi16(p[0], p[1]), cb = _mm_unpacklo_epi16(p[3], p[2]);
        const __m128i rows[2] = {_mm_unpacklo_epi32(ra, rb), _mm_unpackhi_epi32(ra, rb)};  // blocks 0, 1 | 2, 3
        const __m128i cols[2] = {_mm_unpacklo_epi32(ca, cb), _mm_unpackhi_epi32(ca, cb)};
        FlatTerms* f = terms + 4 * j;
        for (int h = 0; h < 2; ++h) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(f[2 * h].rows), _mm_unpacklo_epi64(rows[h], cols[h]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(f[2 * h + 1].rows), _mm_unpackhi_epi64(rows[h], cols[h]));
        }
        alignas(16) int rest[3][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(rest[0]), restRows);
        _mm_store_si128(reinterpret_cast<__m128i*>(rest[1]), restCols);
        _mm_store_si128(reinterpret_cast<__m128i*>(rest[2]), restDc);
        for (int i = 0; i < 4; ++i) {
            f[i].restRows = rest[0][i];
            f[i].restCols = rest[1][i];
            f[i].restDc = rest[2][i];
        }
    }
}

const PixelKernels kSse41 = {SadSse2, SatdSse41, SatdQuartersSse41, Satd4x4LinesSse41, SatdFlatSse41, SadFlatSse2, SatdFlat4x4Sse2, SatdFlat16Sse2, FlatTerms16Sse41};
const PixelKernels* const kAll[] = {&kReference, &kSse2, &kSse41};
const int kCount = (__builtin_cpu_init(), __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3")) ? 3 : 2;
#else
const PixelKernels* const kAll[] = {&kReference};
const int kCount = 1;
#endif
const PixelKernels& kActive = *kAll[kCount - 1];
}  // namespace

const PixelKernels& ReferencePixelKernels() { return kReference; }

int Satd(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
    return kActive.satd(a, as, b, bs, w, h);
}

int SatdQuarters16(const uint8_t* a, int as, const uint8_t* b, int bs, int quad[4]) {
    return kActive.satdQuarters(a, as, b, bs, quad);
}

void Satd4x4Lines(const uint8_t* a, int as, const uint8_t* lines, const uint8_t* starts, int n, int* costs) {
    kActive.satd4x4Lines(a, as, lines, starts, n, costs);
}

void SatdFlat(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
              int costs[3]) {
    kActive.satdFlat(a, as, n, top, left, ls, dc, costs);
}

void SadFlat(const uint8_t* a, int as, int n, const uint8_t* top, const uint8_t* left, int ls, const uint8_t* dc,
             int costs[3]) {
    kActive.sadFlat(a, as, n, top, left, ls, dc, costs);
}

void SatdFlat4x4(const FlatTerms& f, const uint8_t* top, const uint8_t* left, int dc, int costs[3]) {
    kActive.satdFlat4x4(f, top, left, dc, costs);
}

void SatdFlat16(const FlatTerms terms[16], const uint8_t* top, const uint8_t* left, int ls, int dc, int costs[3]) {
    kActive.satdFlat16(terms, top, left, ls, dc, costs);
}

void FlatTerms16(const uint8_t* a, int as, FlatTerms terms[16]) {
    kActive.flatTerms16(a, as, terms);
}

const PixelKernels* const* AllPixelKernels(int* n) {
    *n = kCount;
    return kAll;
}


// SADs with a limit.
namespace {
// b, or the rounded average of b and c when c is given.
int SadBelowRef(const uint8_t* a, int as, const uint8_t* b, const uint8_t* c, int bs, int w, int h, int limit) {
    int s = 0;
    for (int j = 0; j < h; ++j, a += as, b += bs, c += c ? bs : 0) {
        if (j > 0 && j % 8 == 0 && s >= limit) return s;
        for (int i = 0; i < w; ++i) s += std::abs(a[i] - (c ? (b[i] + c[i] + 1) >> 1 : b[i]));
    }
    return s;
}
int SadBelowPlainRef(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h, int limit) {
    return SadBelowRef(a, as, b, nullptr, bs, w, h, limit);
}
int SadAverageBelowRef(const uint8_t* a, int as, const uint8_t* b, const uint8_t* c, int bs, int w, int h, int limit) {
    return SadBelowRef(a, as, b, c, bs, w, h, limit);
}
const LimitedSadKernels kLimitedReference = {SadBelowPlainRef, SadAverageBelowRef};

#ifdef __SSE2__
// A W x H block (W 16 or 8, H a multiple of 8) against b (Average: the average of b and c), in
// runs of 8 rows (16 wide) or 4 (8 wide), unrolled: narrow blocks are mostly 8x8, where a run of
// 8 would be the whole block.
template <int W, int H, bool Average>
int SadBelowRows(const uint8_t* a, int as, const uint8_t* b, const uint8_t* c, int bs, int limit) {
    auto rows = [](const uint8_t* p, int stride) {  // one row of 16, or two of 8
        return W == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
                       : _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
    };
    int s = 0;
    constexpr int kRun = W == 16 ? 8 : 4;
    for (int j0 = 0; j0 < H; j0 += kRun) {
        if (j0 > 0 && s >= limit) return s;
        __m128i acc = _mm_setzero_si128();
#pragma GCC unroll 8
        for (int j = j0; j < j0 + kRun; j += 16 / W) {
            const __m128i p = Average ? _mm_avg_epu8(rows(b + j * bs, bs), rows(c + j * bs, bs)) : rows(b + j * bs, bs);
            acc = _mm_add_epi64(acc, _mm_sad_epu8(rows(a + j * as, as), p));
        }
        s += _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
    }
    return s;
}

int SadBelowSse2(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h, int limit) {
    if (w == 16 && h == 16) return SadBelowRows<16, 16, false>(a, as, b, nullptr, bs, limit);
    if (w == 8 && h == 16) return SadBelowRows<8, 16, false>(a, as, b, nullptr, bs, limit);
    if (w == 8 && h == 8) return SadBelowRows<8, 8, false>(a, as, b, nullptr, bs, limit);
    if (w % 16) return SadSse2(a, as, b, bs, w, h);  // the whole sum
    // Wide rows (the scroll estimate's gathered grid), inline: looked at after every second row.
    __m128i acc = _mm_setzero_si128();
    for (int j = 0; j < h; ++j, a += as, b += bs) {
        if (j > 0 && !(j & 1)) {
            const int s = _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
            if (s >= limit) return s;
        }
        for (int i = 0; i < w; i += 16)
            acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    }
    return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
}

int SadAverageBelowSse2(const uint8_t* a, int as, const uint8_t* b, const uint8_t* c, int bs, int w, int h, int limit) {
    if (w == 16 && h == 16) return SadBelowRows<16, 16, true>(a, as, b, c, bs, limit);
    if (w == 16 && h == 8) return SadBelowRows<16, 8, true>(a, as, b, c, bs, limit);
    if (w == 8 && h == 16) return SadBelowRows<8, 16, true>(a, as, b, c, bs, limit);
    if (w == 8 && h == 8) return SadBelowRows<8, 8, true>(a, as, b, c, bs, limit);
    return SadBelowRef(a, as, b, c, bs, w, h, limit);  // sizes the search does not use
}

const LimitedSadKernels kLimitedSse2 = {SadBelowSse2, SadAverageBelowSse2};
const LimitedSadKernels* const kLimitedAll[] = {&kLimitedReference, &kLimitedSse2};
#else
const LimitedSadKernels* const kLimitedAll[] = {&kLimitedReference};
#endif
constexpr int kLimitedCount = static_cast<int>(sizeof(kLimitedAll) / sizeof(kLimitedAll[0]));
}  // namespace

int SadBelow(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h, int limit) {
    return kLimitedAll[kLimitedCount - 1]->sad(a, as, b, bs, w, h, limit);
}

int SadAverageBelow(const uint8_t* a, int as, const uint8_t* b, const uint8_t* c, int bs, int w, int h, int limit) {
    return kLimitedAll[kLimitedCount - 1]->sadAverage(a, as, b, c, bs, w, h, limit);
}

const LimitedSadKernels* const* AllLimitedSadKernels(int* n) {
    *n = kLimitedCount;
    return kLimitedAll;
}

}  // namespace kv
