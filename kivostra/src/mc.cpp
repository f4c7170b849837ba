#include "mc.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "pixel.h"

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

// Copies the w x h block at (x, y) when it lies inside the plane; false (nothing copied) otherwise.
inline bool CopyInside(const Plane& ref, int x, int y, int w, int h, uint8_t* dst, int dstStride) {
    if (x < 0 || y < 0 || x + w > ref.width || y + h > ref.height) return false;
    CopyRows(ref.Row(y) + x, ref.width, w, h, dst, dstStride);
    return true;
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
using Window = uint8_t[kWin][kWinRow];

// Copies the w x h block at (x0, y0), clamping coordinates to the plane (the samples the decoding
// process gives outside it).
void CopyClamped(const Plane& ref, int x0, int y0, int w, int h, uint8_t* dst, int dstStride) {
    // Columns 0 .. left - 1 repeat the first sample, left .. right - 1 are the row's own, the rest
    // repeat the last.
    const int left = ClampI(-x0, 0, w), right = std::max(left, std::min(w, ref.width - x0));
    for (int j = 0; j < h; ++j) {
        const uint8_t* row = ref.Row(ClampI(y0 + j, 0, ref.height - 1));
        uint8_t* out = dst + static_cast<ptrdiff_t>(j) * dstStride;
        std::memset(out, row[0], static_cast<size_t>(left));
        std::memcpy(out + left, row + x0 + left, static_cast<size_t>(right - left));
        std::memset(out + right, row[ref.width - 1], static_cast<size_t>(w - right));
    }
}

// Copies the (w + 5) x (h + 5) window starting two samples left/up of (x0, y0), clamping coordinates.
void FetchWindow(const Plane& ref, int x0, int y0, int w, int h, Window& win) {
    CopyClamped(ref, x0 - 2, y0 - 2, w + 5, h + 5, win[0], kWinRow);
}

// Where a half-sample plane goes (rows stride apart); null: not wanted.
struct HalfOut {
    uint8_t* p;
    int stride;
};

// The half samples of a w x h block from the (w + 5) x (h + 5) integer samples around it (G(i, j)
// at g[(j + 2) * stride + i + 2]), as 8.4.2.2.1 derives them: b, the horizontal 6-tap between G(i, j) and G(i + 1, j), on rows
// 0 .. bRows - 1; h, the vertical one between G(i, j) and G(i, j + 1), on columns 0 .. hCols - 1;
// j, the vertical 6-tap over the unrounded horizontal sums (b1), on the block. The vector kernels
// write whole groups of 8 columns (the unused lanes of a last group come from the columns past
// w + 5, which the caller zeroes).
void HalfSamples(const uint8_t* g, int stride, int w, int h, HalfOut b, int bRows, HalfOut hh, int hCols, HalfOut jj) {
    auto win = [&](int r, int c) { return g + r * stride + c; };
    // j needs b1 on every window row; b alone only on its own (index + 2).
    const int r0 = jj.p ? 0 : 2, r1 = jj.p ? h + 5 : bRows + 2;
    const bool inB = b.p != nullptr;
    auto bRow = [&](int r) { return inB && r >= 2 && r < bRows + 2; };
#ifdef __SSE2__
    int16_t b1[kWin][kMaxBlock];
    const __m128i r16 = _mm_set1_epi16(16), r512 = _mm_set1_epi32(512);
    if (inB || jj.p)
        for (int r = r0; r < r1; ++r)
            for (int c = 0; c < w; c += 8) {
                const uint8_t* p = win(r, c);
                const __m128i v = Tap16(Load8(p), Load8(p + 1), Load8(p + 2), Load8(p + 3), Load8(p + 4), Load8(p + 5));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&b1[r][c]), v);
                if (bRow(r)) Store8(b.p + (r - 2) * b.stride + c, _mm_srai_epi16(_mm_add_epi16(v, r16), 5));
            }
    if (hh.p)
        for (int j = 0; j < h; ++j)
            for (int c = 0; c < hCols; c += 8) {
                const uint8_t* p = win(j, c + 2);
                const __m128i v = Tap16(Load8(p), Load8(p + stride), Load8(p + 2 * stride), Load8(p + 3 * stride),
                                        Load8(p + 4 * stride), Load8(p + 5 * stride));
                Store8(hh.p + j * hh.stride + c, _mm_srai_epi16(_mm_add_epi16(v, r16), 5));
            }
    if (jj.p)
        for (int j = 0; j < h; ++j)
            for (int c = 0; c < w; c += 8) {
                __m128i v[6], lo, hi;
                for (int k = 0; k < 6; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b1[j + k][c]));
                Tap32(v, lo, hi);
                lo = _mm_srai_epi32(_mm_add_epi32(lo, r512), 10);
                hi = _mm_srai_epi32(_mm_add_epi32(hi, r512), 10);
                Store8(jj.p + j * jj.stride + c, _mm_packs_epi32(lo, hi));
            }
#else
    int b1[kWin][kMaxBlock];
    if (inB || jj.p)
        for (int r = r0; r < r1; ++r)
            for (int i = 0; i < w; ++i) {
                const uint8_t* p = win(r, i);
                b1[r][i] = Tap(p[0], p[1], p[2], p[3], p[4], p[5]);
                if (bRow(r)) b.p[(r - 2) * b.stride + i] = Clip1((b1[r][i] + 16) >> 5);
            }
    if (hh.p)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < hCols; ++i) {
                const uint8_t* p = win(j, i + 2);
                hh.p[j * hh.stride + i] =
                    Clip1((Tap(p[0], p[stride], p[2 * stride], p[3 * stride], p[4 * stride], p[5 * stride]) + 16) >> 5);
            }
    if (jj.p)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                jj.p[j * jj.stride + i] =
                    Clip1((Tap(b1[j][i], b1[j + 1][i], b1[j + 2][i], b1[j + 3][i], b1[j + 4][i], b1[j + 5][i]) + 512) >> 10);
#endif
}

// Each quarter position (fy * 4 + fx) is one plane's samples or the rounded average of two
// (8.4.2.2.1), some one sample right (dx) or down (dy): plane 0 G, 1 b, 2 h, 3 j; -1 none.
struct PlaneAt {
    int8_t plane, dx, dy;
};
constexpr PlaneAt kQuarter[16][2] = {
    {{0, 0, 0}, {-1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}},  // G a b c
    {{0, 0, 0}, {2, 0, 0}},  {{1, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, {3, 0, 0}},  {{1, 0, 0}, {2, 1, 0}},  // d e f g
    {{2, 0, 0}, {-1, 0, 0}}, {{2, 0, 0}, {3, 0, 0}}, {{3, 0, 0}, {-1, 0, 0}}, {{3, 0, 0}, {2, 1, 0}},  // h i j k
    {{0, 0, 1}, {2, 0, 0}},  {{2, 0, 0}, {1, 0, 1}}, {{3, 0, 0}, {1, 0, 1}},  {{2, 1, 0}, {1, 0, 1}}}; // n p q r

// Where a PlaneAt's samples start, from planes laid out alike (base: the block's top-left sample
// in plane 0; planes planeSize apart, rows stride apart).
inline const uint8_t* At(const uint8_t* base, size_t planeSize, int stride, const PlaneAt& s) {
    return base + s.plane * planeSize + s.dy * stride + s.dx;
}

// The quarter position (fx, fy) of a w x h block from planes laid out alike (as At): where it is
// one plane's samples, those (rows stride apart); else their average in dst (rows dstStride apart).
inline const uint8_t* Quarter(const uint8_t* base, size_t planeSize, int stride, int fx, int fy, int w, int h,
                              uint8_t* dst, int dstStride, int* outStride) {
    const PlaneAt* p = kQuarter[fy * 4 + fx];
    auto at = [&](const PlaneAt& s) { return At(base, planeSize, stride, s); };
    if (p[1].plane < 0) {
        *outStride = stride;
        return at(p[0]);
    }
    AverageBlock(at(p[0]), stride, at(p[1]), stride, w, h, dst, dstStride);
    *outStride = dstStride;
    return dst;
}
}  // namespace

void PredictLumaMc(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst, int dstStride) {
    const int xi = x + (mvx >> 2), yi = y + (mvy >> 2);
    const int fx = mvx & 3, fy = mvy & 3;
    if (fx == 0 && fy == 0) {  // whole samples: the reference's own, repeated past its edges
        if (!CopyInside(ref, xi, yi, w, h, dst, dstStride)) CopyClamped(ref, xi, yi, w, h, dst, dstStride);
        return;
    }
    // The window and the half-sample planes laid out alike: sample (i, j) of the block at [j + 2][i + 2].
    Window planes[4];
    std::memset(planes[0], 0, sizeof(planes[0]));
    FetchWindow(ref, xi, yi, w, h, planes[0]);
    // b also one row down (s) and h one column right (m) only for the lower and right quarter
    // positions; j where a position uses it.
    const bool needJ = (fx == 2 && fy != 0) || (fy == 2 && fx != 0);
    HalfSamples(planes[0][0], kWinRow, w, h, {fx ? &planes[1][2][2] : nullptr, kWinRow}, fy == 3 ? h + 1 : h,
                {fy ? &planes[2][2][2] : nullptr, kWinRow}, fx == 3 ? w + 1 : w, {needJ ? &planes[3][2][2] : nullptr, kWinRow});
    int stride = 0;
    const uint8_t* p = Quarter(&planes[0][2][2], sizeof(Window), kWinRow, fx, fy, w, h, dst, dstStride, &stride);
    if (p != dst) CopyRows(p, stride, w, h, dst, dstStride);
}

void SubpelPlanes::Allocate(int width, int height) {
    m_width = width;
    m_height = height;
    m_stride = width + 2 * kMargin;
    m_planeSize = static_cast<size_t>(m_stride) * (height + 2 * kMargin);
    // Tiles from kShift samples before the picture to 3 * kTile - kShift past its far edge: at
    // least kShift there too, all within the margin.
    static_assert(kShift <= kMargin && 3 * kTile - kShift >= kShift && 3 * kTile - kShift <= kMargin, "tiles in the margin");
    m_tilesX = width / kTile + 3;
    m_tilesY = height / kTile + 3;
    m_planes.reset(new uint8_t[4 * m_planeSize]);  // each tile written before it is read
    m_ready.assign(static_cast<size_t>(m_tilesX) * m_tilesY, 0);
}

void SubpelPlanes::Invalidate(const uint8_t* changed) {
    // A macroblock's samples reach the half samples from 3 before it to 2 after it (the 6-tap
    // filter), and the margin repeats the edge macroblocks: a changed macroblock takes the tiles
    // holding those, and at an edge those of the margin beyond it. Row by row: the tile columns
    // the row's changes reach (lo .. hi), then those tiles in the rows they reach.
    const int mbw = m_width / kTile, mbh = m_height / kTile;
    std::vector<uint8_t> reach(static_cast<size_t>(m_tilesX), 0);
    for (int my = 0; my < mbh; ++my) {
        const uint8_t* row = changed + static_cast<size_t>(my) * mbw;
        int lo = m_tilesX, hi = -1;
        for (int mx = 0; mx < mbw; ++mx) {
            if (!row[mx]) continue;
            const int tx0 = mx == 0 ? 0 : Tile(mx * kTile - 3), tx1 = mx == mbw - 1 ? m_tilesX - 1 : Tile(mx * kTile + 17);
            for (int tx = tx0; tx <= tx1; ++tx) reach[tx] = 1;
            lo = std::min(lo, tx0);
            hi = tx1;
        }
        if (hi < 0) continue;
        const int ty0 = my == 0 ? 0 : Tile(my * kTile - 3), ty1 = my == mbh - 1 ? m_tilesY - 1 : Tile(my * kTile + 17);
        for (int ty = ty0; ty <= ty1; ++ty) {
            uint8_t* ready = &m_ready[static_cast<size_t>(ty) * m_tilesX];
            for (int tx = lo; tx <= hi; ++tx) ready[tx] &= static_cast<uint8_t>(reach[tx] ^ 1);
        }
        std::fill(reach.begin() + lo, reach.begin() + hi + 1, 0);
    }
}

void SubpelPlanes::Interpolate(const Plane& ref, int tx, int ty) {
    const int x0 = tx * kTile - kShift, y0 = ty * kTile - kShift;
    // The samples the filters reach: in place inside the picture, else a window of clamped ones.
    Window win;
    const uint8_t* g = win[0];
    int gStride = kWinRow;
    if (x0 >= 2 && y0 >= 2 && x0 + kTile + 3 <= ref.width && y0 + kTile + 3 <= ref.height) {
        g = ref.Row(y0 - 2) + x0 - 2;
        gStride = ref.width;
    } else {
        FetchWindow(ref, x0, y0, kTile, kTile, win);
    }
    const size_t at = static_cast<size_t>(y0 + kMargin) * m_stride + x0 + kMargin;
    for (int j = 0; j < kTile; ++j)
        std::memcpy(PlaneData(0) + at + static_cast<size_t>(j) * m_stride, g + (j + 2) * gStride + 2, kTile);
    HalfSamples(g, gStride, kTile, kTile, {PlaneData(1) + at, m_stride}, kTile, {PlaneData(2) + at, m_stride}, kTile,
                {PlaneData(3) + at, m_stride});
    m_ready[static_cast<size_t>(ty) * m_tilesX + tx] = 1;
}

SubpelBlock SubpelPlanes::Block(const Plane& ref, int x, int y, int w, int h, int x0, int y0, int x1, int y1) {
    SubpelBlock b;
    b.m_ref = &ref;
    b.m_x = x;
    b.m_y = y;
    b.m_w = w;
    b.m_h = h;
    if (x0 < -kShift || y0 < -kShift || x1 > m_tilesX * kTile - kShift || y1 > m_tilesY * kTile - kShift) return b;
    for (int ty = Tile(y0); ty <= Tile(y1 - 1); ++ty)
        for (int tx = Tile(x0); tx <= Tile(x1 - 1); ++tx)
            if (!m_ready[static_cast<size_t>(ty) * m_tilesX + tx]) Interpolate(ref, tx, ty);
    b.m_block = m_planes.get() + static_cast<size_t>(y + kMargin) * m_stride + x + kMargin;
    b.m_planeSize = m_planeSize;
    b.m_stride = m_stride;
    return b;
}

SubpelBlock SubpelPlanes::Around(const Plane& ref, int x, int y, int w, int h, int cx, int cy) {
    // The vectors reach one sample either way, the right and lower quarter positions one further.
    return Block(ref, x, y, w, h, x + cx - 1, y + cy - 1, x + cx + w + 1, y + cy + h + 1);
}

const uint8_t* SubpelPlanes::Predict(const Plane& ref, int x, int y, int mvx, int mvy, int w, int h, uint8_t* dst,
                                     int* stride) {
    // The samples read: the block, one column more for the right quarter positions and one row
    // more for the lower ones.
    const int xi = x + (mvx >> 2), yi = y + (mvy >> 2);
    if (!((mvx | mvy) & 3) && xi >= 0 && yi >= 0 && xi + w <= ref.width && yi + h <= ref.height) {
        *stride = ref.width;  // the reference's own samples
        return ref.Row(yi) + xi;
    }
    return Block(ref, x, y, w, h, xi, yi, xi + w + ((mvx & 3) == 3), yi + h + ((mvy & 3) == 3)).Predict(mvx, mvy, dst, stride);
}

const uint8_t* SubpelBlock::Predict(int mvx, int mvy, uint8_t* dst, int* stride) const {
    if (!m_block) {
        PredictLumaMc(*m_ref, m_x, m_y, mvx, mvy, m_w, m_h, dst, m_w);
        *stride = m_w;
        return dst;
    }
    const uint8_t* base = m_block + static_cast<ptrdiff_t>(mvy >> 2) * m_stride + (mvx >> 2);
    return Quarter(base, m_planeSize, m_stride, mvx & 3, mvy & 3, m_w, m_h, dst, m_w, stride);
}

int SubpelBlock::Sad(int mvx, int mvy, const uint8_t* src, int srcStride, int limit) const {
    if (!m_block) {
        uint8_t pred[256];
        PredictLumaMc(*m_ref, m_x, m_y, mvx, mvy, m_w, m_h, pred, m_w);
        return SadBelow(src, srcStride, pred, m_w, m_w, m_h, limit);
    }
    const uint8_t* base = m_block + static_cast<ptrdiff_t>(mvy >> 2) * m_stride + (mvx >> 2);
    const PlaneAt* p = kQuarter[(mvy & 3) * 4 + (mvx & 3)];
    const uint8_t* first = At(base, m_planeSize, m_stride, p[0]);
    if (p[1].plane < 0) return SadBelow(src, srcStride, first, m_stride, m_w, m_h, limit);
    return SadAverageBelow(src, srcStride, first, At(base, m_planeSize, m_stride, p[1]), m_stride, m_w, m_h, limit);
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
    if (fx == 0 && fy == 0 && CopyInside(ref, xi, yi, w, h, dst, dstStride)) return;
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
