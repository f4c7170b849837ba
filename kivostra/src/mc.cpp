#include "mc.h"

#include <cstring>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv {

namespace {
inline uint8_t Clip1(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int ClampI(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
inline int Tap(int a, int b, int c, int d, int e, int f) { return a - 5 * b + 20 * c + 20 * d - 5 * e + f; }

// Copies h rows of w samples; the widths of 16, 8 and 4 in constant-size (inline) copies.
inline void CopyRows(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride) {
    auto rows = [&](auto n) {
        for (int j = 0; j < h; ++j) std::memcpy(dst + j * dstStride, src + j * srcStride, n);
    };
    if (w == 16) rows(std::integral_constant<size_t, 16>());
    else if (w == 8) rows(std::integral_constant<size_t, 8>());
    else if (w == 4) rows(std::integral_constant<size_t, 4>());
    else rows(static_cast<size_t>(w));
}

// out[i] = (a[i] + b[i] + 1) >> 1 for i < w.
inline void AverageRow(const uint8_t* a, const uint8_t* b, int w, uint8_t* out) {
    int i = 0;
#ifdef __SSE2__
    for (; i + 16 <= w; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    for (; i + 8 <= w; i += 8)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i),
                         _mm_avg_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i))));
#endif
    for (; i < w; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
}

#ifdef __SSE2__
// AverageRow over H rows of 16 (the partitions' widths of 16), unrolled.
template <int H>
inline void Average16(const uint8_t* a, int la, const uint8_t* b, int lb, uint8_t* out, int lo) {
#pragma GCC unroll 16
    for (int j = 0; j < H; ++j)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * lo),
                         _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j * la)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j * lb))));
}
#endif

// AverageRow over h rows (a, b, out rows la, lb, lo apart), the common widths unrolled.
inline void AverageBlock(const uint8_t* a, int la, const uint8_t* b, int lb, int w, int h, uint8_t* out, int lo) {
#ifdef __SSE2__
    if (w == 16 && h == 16) return Average16<16>(a, la, b, lb, out, lo);
    if (w == 16 && h == 8) return Average16<8>(a, la, b, lb, out, lo);
    if (w == 8) {
        for (int j = 0; j < h; ++j)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j * lo),
                             _mm_avg_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + j * la)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + j * lb))));
        return;
    }
#endif
    for (int j = 0; j < h; ++j) AverageRow(a + j * la, b + j * lb, w, out + j * lo);
}

#ifdef __SSE2__
// The 6-tap filter on 16-bit lanes (integer samples: at most 40 * 255 + 2 * 255, still 16 bits).
inline __m128i Tap16(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f) {
    const __m128i outer = _mm_add_epi16(a, f), inner = _mm_add_epi16(c, d), mid = _mm_add_epi16(b, e);
    return _mm_sub_epi16(_mm_add_epi16(outer, _mm_mullo_epi16(inner, _mm_set1_epi16(20))),
                         _mm_mullo_epi16(mid, _mm_set1_epi16(5)));
}
// The 6-tap filter over 16-bit intermediate values, on four 32-bit lanes each half.
inline void Tap32(const __m128i v[6], __m128i& lo, __m128i& hi) {
    const __m128i k01 = _mm_set_epi16(-5, 1, -5, 1, -5, 1, -5, 1), k23 = _mm_set1_epi16(20);
    const __m128i k45 = _mm_set_epi16(1, -5, 1, -5, 1, -5, 1, -5);
    lo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v[0], v[1]), k01),
                                     _mm_madd_epi16(_mm_unpacklo_epi16(v[2], v[3]), k23)),
                       _mm_madd_epi16(_mm_unpacklo_epi16(v[4], v[5]), k45));
    hi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v[0], v[1]), k01),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(v[2], v[3]), k23)),
                       _mm_madd_epi16(_mm_unpackhi_epi16(v[4], v[5]), k45));
}
inline __m128i Load8(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline void Store8(uint8_t* p, __m128i v16) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v16, v16));
}
#endif

constexpr int kMaxBlock = 16;
constexpr int kWin = kMaxBlock + 5;
constexpr int kWinRow = 32;  // window rows: room for whole groups of 8 plus the filter's reach
constexpr int kHRow = 24;    // h needs w + 1 columns

// Copies the (w + 5) x (h + 5) window starting two samples left/up of (x0, y0), clamping coordinates.
void FetchWindow(const Plane& ref, int x0, int y0, int w, int h, uint8_t win[kWin][kWinRow]) {
    for (int j = 0; j < h + 5; ++j) {
        const uint8_t* row = ref.Row(ClampI(y0 - 2 + j, 0, ref.height - 1));
        int xs = x0 - 2;
        if (xs >= 0 && xs + w + 5 <= ref.width) {
            std::memcpy(win[j], row + xs, static_cast<size_t>(w + 5));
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
        CopyRows(ref.Row(yi) + xi, ref.width, w, h, dst, dstStride);
        return;
    }
    uint8_t win[kWin][kWinRow] = {};
    FetchWindow(ref, xi, yi, w, h, win);
    // Integer sample G(i, j) is win[j + 2][i + 2]. Half samples, as 8.4.2.2.1 derives them:
    //   b1: horizontal 6-tap between G(i, j) and G(i + 1, j), rows j = -2 .. h + 2 (index j + 2);
    //   h1: vertical 6-tap between G(i, j) and G(i, j + 1), columns i = 0 .. w;
    //   j : the 6-tap over b1 vertically. b, h, j are the rounded, clipped values.
    const bool needB = fx != 0, needH = fy != 0;
    const bool needJ = (fx == 2 && fy != 0) || (fy == 2 && fx != 0);
    // j needs b1 on every window row; b and s alone only on rows 0 .. h (index + 2).
    const int r0 = needJ ? 0 : 2, r1 = needJ ? h + 5 : h + 3;
    const int hCols = fx == 3 ? w + 1 : w;  // h one column right (m) only for the right quarter positions
    uint8_t bh[kWin][kMaxBlock], hh[kMaxBlock][kHRow], jj[kMaxBlock][kMaxBlock];
#ifdef __SSE2__
    // Groups of 8 columns (the unused lanes of a last group come from the zeroed window).
    int16_t b1[kWin][kMaxBlock];
    const __m128i r16 = _mm_set1_epi16(16), r512 = _mm_set1_epi32(512);
    if (needB)
        for (int r = r0; r < r1; ++r)
            for (int c = 0; c < w; c += 8) {
                const uint8_t* g = &win[r][c];
                const __m128i b = Tap16(Load8(g), Load8(g + 1), Load8(g + 2), Load8(g + 3), Load8(g + 4), Load8(g + 5));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&b1[r][c]), b);
                Store8(&bh[r][c], _mm_srai_epi16(_mm_add_epi16(b, r16), 5));
            }
    if (needH)
        for (int j = 0; j < h; ++j)
            for (int c = 0; c < hCols; c += 8) {
                const __m128i v = Tap16(Load8(&win[j][c + 2]), Load8(&win[j + 1][c + 2]), Load8(&win[j + 2][c + 2]),
                                        Load8(&win[j + 3][c + 2]), Load8(&win[j + 4][c + 2]), Load8(&win[j + 5][c + 2]));
                Store8(&hh[j][c], _mm_srai_epi16(_mm_add_epi16(v, r16), 5));
            }
    if (needJ)
        for (int j = 0; j < h; ++j)
            for (int c = 0; c < w; c += 8) {
                __m128i v[6], lo, hi;
                for (int k = 0; k < 6; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b1[j + k][c]));
                Tap32(v, lo, hi);
                lo = _mm_srai_epi32(_mm_add_epi32(lo, r512), 10);
                hi = _mm_srai_epi32(_mm_add_epi32(hi, r512), 10);
                Store8(&jj[j][c], _mm_packs_epi32(lo, hi));
            }
#else
    int b1[kWin][kMaxBlock];
    if (needB)
        for (int r = r0; r < r1; ++r)
            for (int i = 0; i < w; ++i) {
                const uint8_t* g = &win[r][i];
                b1[r][i] = Tap(g[0], g[1], g[2], g[3], g[4], g[5]);
                bh[r][i] = Clip1((b1[r][i] + 16) >> 5);
            }
    if (needH)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < hCols; ++i) {
                const int c = i + 2;
                hh[j][i] = Clip1((Tap(win[j][c], win[j + 1][c], win[j + 2][c], win[j + 3][c], win[j + 4][c], win[j + 5][c]) + 16) >> 5);
            }
    if (needJ)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                jj[j][i] = Clip1((Tap(b1[j][i], b1[j + 1][i], b1[j + 2][i], b1[j + 3][i], b1[j + 4][i], b1[j + 5][i]) + 512) >> 10);
#endif
    // Each position is one of these planes or the rounded average of two (8.4.2.2.1). G is the
    // integer sample G(i, j), B b, Bn b one row down (s), H h, H1 h one column right (m), J j.
    struct Src {
        const uint8_t* p;
        int stride;
    };
    const Src G{&win[2][2], kWinRow}, G1{&win[2][3], kWinRow}, Gd{&win[3][2], kWinRow};
    const Src B{bh[2], kMaxBlock}, Bn{bh[3], kMaxBlock}, H{hh[0], kHRow}, H1{&hh[0][1], kHRow};
    const Src J{jj[0], kMaxBlock}, none{nullptr, 0};
    Src p = G, q = none;
    switch (fy * 4 + fx) {
    case 1: p = G; q = B; break;    // a
    case 2: p = B; break;           // b
    case 3: p = G1; q = B; break;   // c
    case 4: p = G; q = H; break;    // d
    case 5: p = B; q = H; break;    // e
    case 6: p = B; q = J; break;    // f
    case 7: p = B; q = H1; break;   // g
    case 8: p = H; break;           // h
    case 9: p = H; q = J; break;    // i
    case 10: p = J; break;          // j
    case 11: p = J; q = H1; break;  // k
    case 12: p = Gd; q = H; break;  // n
    case 13: p = H; q = Bn; break;  // p
    case 14: p = J; q = Bn; break;  // q
    case 15: p = H1; q = Bn; break; // r
    default: break;
    }
    if (q.p) {
        AverageBlock(p.p, p.stride, q.p, q.stride, w, h, dst, dstStride);
        return;
    }
    CopyRows(p.p, p.stride, w, h, dst, dstStride);
}


namespace {
// Plane rows the positions within 4 quarter samples of the centre read (16 rows high at most):
// h and j on rows 1 .. 17, b one further (the position below a half-sample row uses the next one),
// and b1 on the rows j's filter reaches.
constexpr int kRows[2] = {1, 17}, kBRowLast = 18, kB1Rows[2] = {1, 22};
}  // namespace

void SubpelBlock::Build(const Plane& ref, int x, int y, int cx, int cy) {
    m_x = x;
    m_y = y;
    m_cx = cx;
    m_cy = cy;
    m_built = true;
    m_haveJ = false;
    const int x0 = x + cx - 4;
    // The rows b1 is found on hold every integer sample the predictions read too.
    for (int r = kB1Rows[0]; r <= kB1Rows[1]; ++r) {
        const uint8_t* row = ref.Row(ClampI(y + cy - 4 + r, 0, ref.height - 1));
        if (x0 >= 0 && x0 + kW <= ref.width) std::memcpy(m_win[r], row + x0, kW);
        else
            for (int q = 0; q < kW; ++q) m_win[r][q] = row[ClampI(x0 + q, 0, ref.width - 1)];
    }
#ifdef __SSE2__
    // The window rows the filters read (kB1Rows) widened to 16 bits once: each sample is read by
    // six horizontal and six vertical filter positions. The columns past kW, never written, are
    // taken as zero (they reach only unused lanes).
    static_assert(kWinRow == 32 && kW > 16, "two groups of 16 per window row");
    alignas(16) int16_t wide[kW][kWinRow];
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_srli_si128(_mm_set1_epi8(-1), kWinRow - kW);  // the second group's kW - 16 samples
    for (int r = kB1Rows[0]; r <= kB1Rows[1]; ++r) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_win[r][0]));
        const __m128i hi = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_win[r][16])), keep);
        _mm_store_si128(reinterpret_cast<__m128i*>(&wide[r][0]), _mm_unpacklo_epi8(lo, zero));
        _mm_store_si128(reinterpret_cast<__m128i*>(&wide[r][8]), _mm_unpackhi_epi8(lo, zero));
        _mm_store_si128(reinterpret_cast<__m128i*>(&wide[r][16]), _mm_unpacklo_epi8(hi, zero));
        _mm_store_si128(reinterpret_cast<__m128i*>(&wide[r][24]), _mm_unpackhi_epi8(hi, zero));
    }
    auto at = [&](int r, int c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&wide[r][c])); };
    // b1 on columns -2 .. 21 (three groups of 8; the last three columns unused).
    for (int r = kB1Rows[0]; r <= kB1Rows[1]; ++r)
        for (int c = 0; c < kRow; c += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&m_b1[r][c]),
                             Tap16(at(r, c), at(r, c + 1), at(r, c + 2), at(r, c + 3), at(r, c + 4), at(r, c + 5)));
    const __m128i r16 = _mm_set1_epi16(16);
    for (int j = kRows[0]; j <= kBRowLast; ++j)
        for (int c = 0; c < kRow; c += 8) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_b1[j + 2][c]));
            Store8(&m_b[j][c], _mm_srai_epi16(_mm_add_epi16(b, r16), 5));
            if (j > kRows[1]) continue;
            const __m128i h = Tap16(at(j, c + 2), at(j + 1, c + 2), at(j + 2, c + 2), at(j + 3, c + 2), at(j + 4, c + 2),
                                    at(j + 5, c + 2));
            Store8(&m_h[j][c], _mm_srai_epi16(_mm_add_epi16(h, r16), 5));
        }
#else
    for (int r = kB1Rows[0]; r <= kB1Rows[1]; ++r)
        for (int i = 0; i < kN; ++i) {
            const uint8_t* g = &m_win[r][i];
            m_b1[r][i] = static_cast<int16_t>(Tap(g[0], g[1], g[2], g[3], g[4], g[5]));
        }
    for (int j = kRows[0]; j <= kBRowLast; ++j)
        for (int i = 0; i < kN; ++i) {
            m_b[j][i] = Clip1((m_b1[j + 2][i] + 16) >> 5);
            if (j > kRows[1]) continue;
            const int c = i + 2;
            m_h[j][i] = Clip1((Tap(m_win[j][c], m_win[j + 1][c], m_win[j + 2][c], m_win[j + 3][c], m_win[j + 4][c], m_win[j + 5][c]) + 16) >> 5);
        }
#endif
}

void SubpelBlock::BuildJ() {
    m_haveJ = true;
#ifdef __SSE2__
    const __m128i r512 = _mm_set1_epi32(512);
    for (int j = kRows[0]; j <= kRows[1]; ++j)
        for (int c = 0; c < kRow; c += 8) {
            __m128i v[6], lo, hi;
            for (int k = 0; k < 6; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_b1[j + k][c]));
            Tap32(v, lo, hi);
            lo = _mm_srai_epi32(_mm_add_epi32(lo, r512), 10);
            hi = _mm_srai_epi32(_mm_add_epi32(hi, r512), 10);
            Store8(&m_j[j][c], _mm_packs_epi32(lo, hi));
        }
#else
    for (int j = kRows[0]; j <= kRows[1]; ++j)
        for (int i = 0; i < kN; ++i)
            m_j[j][i] = Clip1((Tap(m_b1[j][i], m_b1[j + 1][i], m_b1[j + 2][i], m_b1[j + 3][i], m_b1[j + 4][i], m_b1[j + 5][i]) + 512) >> 10);
#endif
}

const uint8_t* SubpelBlock::Predict(int mvx, int mvy, int w, int h, uint8_t* dst, int* stride, int bx, int by) {
    const int ox = (mvx >> 2) - m_cx + 2 + bx, oy = (mvy >> 2) - m_cy + 2 + by;
    // Each quarter position is one plane or the average of two, with a one-sample offset
    // (8.4.2.2.1): {plane, dx, dy} pairs, plane 0 G, 1 b, 2 h, 3 j; -1 none.
    struct Src {
        int8_t plane, dx, dy;
    };
    static const Src kPos[16][2] = {
        {{0, 0, 0}, {-1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}},
        {{0, 0, 0}, {2, 0, 0}},  {{1, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, {3, 0, 0}},  {{1, 0, 0}, {2, 1, 0}},
        {{2, 0, 0}, {-1, 0, 0}}, {{2, 0, 0}, {3, 0, 0}}, {{3, 0, 0}, {-1, 0, 0}}, {{3, 0, 0}, {2, 1, 0}},
        {{0, 0, 1}, {2, 0, 0}},  {{2, 0, 0}, {1, 0, 1}}, {{3, 0, 0}, {1, 0, 1}},  {{2, 1, 0}, {1, 0, 1}}};
    const Src* p = kPos[(mvy & 3) * 4 + (mvx & 3)];
    if (!m_haveJ && (p[0].plane == 3 || p[1].plane == 3)) BuildJ();
    // The top-left sample of a plane's block (every plane's rows kWinRow long).
    const uint8_t* const origin[4] = {&m_win[2][2], &m_b[0][0], &m_h[0][0], &m_j[0][0]};
    auto at = [&](const Src& s) { return origin[s.plane] + (oy + s.dy) * kWinRow + ox + s.dx; };
    const uint8_t* a = at(p[0]);
    if (p[1].plane < 0) {
        *stride = kWinRow;
        return a;
    }
    AverageBlock(a, kWinRow, at(p[1]), kWinRow, w, h, dst, w);
    *stride = w;
    return dst;
}

#ifdef __SSE2__
namespace {
inline __m128i LoadWide(const uint8_t* p, std::integral_constant<int, 8>) { return Load8(p); }
inline __m128i LoadWide(const uint8_t* p, std::integral_constant<int, 4>) {
    int v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}
inline void StoreNarrow(uint8_t* p, __m128i v16, std::integral_constant<int, 8>) { Store8(p, v16); }
inline void StoreNarrow(uint8_t* p, __m128i v16, std::integral_constant<int, 4>) {
    const int v = _mm_cvtsi128_si32(_mm_packus_epi16(v16, v16));
    std::memcpy(p, &v, 4);
}
// N columns of the bilinear prediction, rows inside the picture: each row's horizontal sums
// (8 - fx) * a + fx * b (at most 8 * 255) are found once and weighted (8 - fy) and fy for the
// rows below and above it; the total (at most 64 * 255 + 32) fits 16 bits and equals the four
// weights' sum exactly.
template <int N>
void ChromaColumns(const uint8_t* src, int stride, int fx, int fy, int h, uint8_t* dst, int dstStride) {
    const std::integral_constant<int, N> n;
    const __m128i ka = _mm_set1_epi16(static_cast<int16_t>(8 - fx)), kb = _mm_set1_epi16(static_cast<int16_t>(fx));
    const __m128i kt = _mm_set1_epi16(static_cast<int16_t>(8 - fy)), kl = _mm_set1_epi16(static_cast<int16_t>(fy));
    const __m128i r32 = _mm_set1_epi16(32);
    auto row = [&](const uint8_t* p) {
        return _mm_add_epi16(_mm_mullo_epi16(LoadWide(p, n), ka), _mm_mullo_epi16(LoadWide(p + 1, n), kb));
    };
    __m128i top = row(src);
    for (int j = 0; j < h; ++j, dst += dstStride) {
        src += stride;
        const __m128i low = row(src);
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, kt), _mm_mullo_epi16(low, kl));
        StoreNarrow(dst, _mm_srli_epi16(_mm_add_epi16(sum, r32), 6), n);
        top = low;
    }
}
}  // namespace
#endif

void PredictChromaMc(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int dstStride) {
    const int xi = x + (mvx >> 3), yi = y + (mvy >> 3);
    const int fx = mvx & 7, fy = mvy & 7;
    if (fx == 0 && fy == 0 && xi >= 0 && yi >= 0 && xi + w <= ref.width && yi + h <= ref.height) {
        CopyRows(ref.Row(yi) + xi, ref.width, w, h, dst, dstStride);
        return;
    }
    const int wa = (8 - fx) * (8 - fy), wb = fx * (8 - fy), wc = (8 - fx) * fy, wd = fx * fy;
#ifdef __SSE2__
    // Groups of 8 (or one of 4) where the block and its right and lower neighbours lie inside the
    // picture.
    if (w % 4 == 0 && xi >= 0 && yi >= 0 && xi + w + 1 <= ref.width && yi + h + 1 <= ref.height) {
        const uint8_t* src = ref.Row(yi) + xi;
        for (int i = 0; i + 8 <= w; i += 8) ChromaColumns<8>(src + i, ref.width, fx, fy, h, dst + i, dstStride);
        if (w % 8) ChromaColumns<4>(src + w - 4, ref.width, fx, fy, h, dst + w - 4, dstStride);
        return;
    }
#endif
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
