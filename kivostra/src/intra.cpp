#include "intra.h"

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <tmmintrin.h>
#endif

namespace kv {

namespace {

// Sum of n samples of the row above (x0.., y0 - 1) or of the column left of (x0, y0..).
int SumAbove(const Plane& rec, int x0, int y0, int n) {
    const uint8_t* r = rec.Row(y0 - 1) + x0;
    int s = 0;
    for (int i = 0; i < n; ++i) s += r[i];
    return s;
}
int SumLeft(const Plane& rec, int x0, int y0, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i) s += rec.Row(y0 + i)[x0 - 1];
    return s;
}

// Fills size x size samples with Clip1((start + b x + c y) >> 5).
#ifdef __SSE2__
// |b|, |c| <= 34 * 2550 / 64 (chroma; luma less) and start + b x + c y lies in -11456 .. 19648:
// 16-bit lanes hold every sum, and the unsigned saturation of the pack is the clip.
template <int size>
void PlaneFill(int start, int b, int c, uint8_t* pred, int stride) {
    const __m128i bx = _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(static_cast<int16_t>(b)));
    const __m128i b8 = _mm_set1_epi16(static_cast<int16_t>(8 * b));
    for (int y = 0; y < size; ++y, pred += stride) {
        const __m128i lo = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(start + c * y)), bx);
        const __m128i v = _mm_srai_epi16(lo, 5);
        if (size == 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pred), _mm_packus_epi16(v, v));
        } else {
            const __m128i w = _mm_srai_epi16(_mm_add_epi16(lo, b8), 5);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pred), _mm_packus_epi16(v, w));
        }
    }
}
#else
uint8_t Clip1(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

template <int size>
void PlaneFill(int start, int b, int c, uint8_t* pred, int stride) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) pred[y * stride + x] = Clip1((start + b * x + c * y) >> 5);
}
#endif

// Shared 16x16 / 8x8 prediction: size 16 (luma) or 8 (chroma), a constant so that the row
// copies compile to moves.
template <int size>
void PredictBlock(const Plane& rec, int x0, int y0, bool left, bool top, int mode, uint8_t* pred, int stride) {
    constexpr bool chroma = size == 8;
    const uint8_t* above = top ? rec.Row(y0 - 1) + x0 : nullptr;
    auto L = [&](int y) { return static_cast<int>(rec.Row(y0 + y)[x0 - 1]); };
    // Mode numbers differ between luma and chroma: map to one set.
    enum { V, H, DC, P } m;
    if (chroma)
        m = mode == kChromaDc ? DC : mode == kChromaHorizontal ? H : mode == kChromaVertical ? V : P;
    else
        m = mode == kI16Vertical ? V : mode == kI16Horizontal ? H : mode == kI16Dc ? DC : P;
    switch (m) {
    case V:
        for (int y = 0; y < size; ++y) std::memcpy(pred + y * stride, above, size);
        break;
    case H:
        for (int y = 0; y < size; ++y) std::memset(pred + y * stride, L(y), size);
        break;
    case DC:
        if (!chroma) {
            const int v = Luma16Dc(rec, x0 / 16, y0 / 16, left, top);
            for (int y = 0; y < 16; ++y) std::memset(pred + y * stride, v, 16);
        } else {
            int dc[4];
            ChromaDc(rec, x0 / 8, y0 / 8, left, top, dc);
            for (int y = 0; y < 8; ++y) {
                std::memset(pred + y * stride, dc[(y >> 2) * 2], 4);
                std::memset(pred + y * stride + 4, dc[(y >> 2) * 2 + 1], 4);
            }
        }
        break;
    case P: {
        const int half = size / 2;
        const int corner = rec.Row(y0 - 1)[x0 - 1];
        int hs = 0, vs = 0;
        for (int i = 0; i < half; ++i) {
            int a = half + i, b = half - 2 - i;
            hs += (i + 1) * (above[a] - (b < 0 ? corner : above[b]));
            vs += (i + 1) * (L(a) - (b < 0 ? corner : L(b)));
        }
        int a = 16 * (L(size - 1) + above[size - 1]);
        int k = chroma ? 34 : 5;
        int b = (k * hs + 32) >> 6, c = (k * vs + 32) >> 6;
        const int mid = half - 1;
        PlaneFill<size>(a + 16 - b * mid - c * mid, b, c, pred, stride);
        break;
    }
    }
}
}  // namespace

bool Luma16Available(int mode, bool left, bool top) {
    switch (mode) {
    case kI16Vertical: return top;
    case kI16Horizontal: return left;
    case kI16Dc: return true;
    default: return left && top;
    }
}

void PredictLuma16(const Plane& rec, int mbx, int mby, bool left, bool top, int mode, uint8_t* pred, int stride) {
    PredictBlock<16>(rec, mbx * 16, mby * 16, left, top, mode, pred, stride);
}

int Luma16Dc(const Plane& rec, int mbx, int mby, bool left, bool top) {
    const int x0 = mbx * 16, y0 = mby * 16;
    if (left && top) return (SumAbove(rec, x0, y0, 16) + SumLeft(rec, x0, y0, 16) + 16) >> 5;
    if (left) return (SumLeft(rec, x0, y0, 16) + 8) >> 4;
    if (top) return (SumAbove(rec, x0, y0, 16) + 8) >> 4;
    return 128;
}

void ChromaDc(const Plane& rec, int mbx, int mby, bool left, bool top, int dc[4]) {
    // Each 4x4 block has its own rule (8.3.4.1-3).
    const int x0 = mbx * 8, y0 = mby * 8;
    const int st[2] = {top ? SumAbove(rec, x0, y0, 4) : 0, top ? SumAbove(rec, x0 + 4, y0, 4) : 0};
    const int sl[2] = {left ? SumLeft(rec, x0, y0, 4) : 0, left ? SumLeft(rec, x0, y0 + 4, 4) : 0};
    for (int b = 0; b < 4; ++b) {
        const int bx = b & 1, by = b >> 1;
        int v = 128;
        if (bx == by) {
            if (top && left) v = (st[bx] + sl[by] + 4) >> 3;
            else if (left) v = (sl[by] + 2) >> 2;
            else if (top) v = (st[bx] + 2) >> 2;
        } else if (bx == 1) {  // top-right block prefers the top
            if (top) v = (st[bx] + 2) >> 2;
            else if (left) v = (sl[by] + 2) >> 2;
        } else {  // bottom-left block prefers the left
            if (left) v = (sl[by] + 2) >> 2;
            else if (top) v = (st[bx] + 2) >> 2;
        }
        dc[b] = v;
    }
}

bool ChromaAvailable(int mode, bool left, bool top) {
    switch (mode) {
    case kChromaDc: return true;
    case kChromaHorizontal: return left;
    case kChromaVertical: return top;
    default: return left && top;
    }
}

void PredictChroma(const Plane& rec, int mbx, int mby, bool left, bool top, int mode, uint8_t* pred, int stride) {
    PredictBlock<8>(rec, mbx * 8, mby * 8, left, top, mode, pred, stride);
}

namespace {
// Edge4::taps: the line E, its 2-tap values F2[i] = (E[i] + E[i+1] + 1) >> 1 and 3-tap values
// F3[i] = (E[i-1] + 2 E[i] + E[i+1] + 2) >> 2 (the ends taken as their own outer neighbours),
// then the interleaved rows of horizontal down and up and the first samples of vertical right.
enum { kLine = 0, kF2 = 16, kF3 = 32, kHd = 48, kHu = 58, kVr = 68 };
}  // namespace

const uint8_t kRow4x4[6][4] = {
    {kF3 + 6, kF3 + 7, kF3 + 8, kF3 + 9},  // diagonal down left
    {kF3 + 4, kF3 + 3, kF3 + 2, kF3 + 1},  // diagonal down right
    {kF2 + 4, kF3 + 4, kVr, kVr + 4},      // vertical right
    {kHd + 6, kHd + 4, kHd + 2, kHd},      // horizontal down
    {kF2 + 5, kF3 + 6, kF2 + 6, kF3 + 7},  // vertical left
    {kHu, kHu + 2, kHu + 4, kHu + 6},      // horizontal up
};

namespace {
// The line E: p[-1,3] .. p[-1,0], p[-1,-1], p[0..7,-1], then p[7,-1] repeated.
void LineRef(Edge4& e) {
    uint8_t* E = e.taps + kLine;
    for (int y = 0; y < 4; ++y) E[3 - y] = e.left[y];
    E[4] = e.topLeft;
    std::memcpy(E + 5, e.top, 8);
    std::memset(E + 13, E[12], 3);
}

// The rows of horizontal down from the first pair, the rest of it, horizontal up and vertical
// right, from E, F2 and F3 in taps.
void HdPairsRef(uint8_t* t) {
    for (int i = 0; i < 4; ++i) {
        t[kHd + 2 * i] = t[kF2 + i];
        t[kHd + 2 * i + 1] = t[kF3 + i + 1];
    }
}
void RowsRef(uint8_t* t) {
    const uint8_t* F2 = t + kF2;
    const uint8_t* F3 = t + kF3;
    uint8_t* hd = t + kHd;  // F2[0] F3[1] F2[1] F3[2] F2[2] F3[3] F2[3] F3[4] F3[5] F3[6]
    hd[8] = F3[5];
    hd[9] = F3[6];
    uint8_t* hu = t + kHu;  // F2[2] F3[2] F2[1] F3[1] F2[0] F3[0], then p[-1,3]
    for (int i = 0; i < 3; ++i) {
        hu[2 * i] = F2[2 - i];
        hu[2 * i + 1] = F3[2 - i];
    }
    std::memset(hu + 6, t[kLine], 4);
    uint8_t* vr = t + kVr;  // F3[3] F2[4] F2[5] F2[6], F3[2] F3[4] F3[5] F3[6]
    vr[0] = F3[3];
    std::memcpy(vr + 1, F2 + 4, 3);
    vr[4] = F3[2];
    std::memcpy(vr + 5, F3 + 4, 3);
}

void TapsRef(Edge4& e) {
    LineRef(e);
    uint8_t* t = e.taps;
    const uint8_t* E = t + kLine;
    uint8_t* F2 = t + kF2;
    uint8_t* F3 = t + kF3;
    for (int i = 0; i < 12; ++i) F2[i] = static_cast<uint8_t>((E[i] + E[i + 1] + 1) >> 1);
    F3[0] = static_cast<uint8_t>((3 * E[0] + E[1] + 2) >> 2);
    for (int i = 1; i < 12; ++i) F3[i] = static_cast<uint8_t>((E[i - 1] + 2 * E[i] + E[i + 1] + 2) >> 2);
    F3[12] = static_cast<uint8_t>((E[11] + 3 * E[12] + 2) >> 2);
    HdPairsRef(t);
    RowsRef(t);
}

#ifdef __SSE2__
// E in a register: the left column reversed and the corner in the low five bytes, the top row
// with its last sample three more times above them.
inline __m128i LineSse2(const Edge4& e) {
    uint32_t left;
    std::memcpy(&left, e.left, 4);
    const __m128i top = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e.top)),
                                           _mm_cvtsi32_si128(static_cast<int>(e.top[7] * 0x01010101u)));
    return _mm_or_si128(_mm_setr_epi32(static_cast<int>(__builtin_bswap32(left)), e.topLeft, 0, 0), _mm_slli_si128(top, 5));
}

// F2 and F3 of the line, stored with it: (a + 2 b + c + 2) >> 2 is the rounded average of b
// with the truncated average of a and c.
struct Filtered2 {
    __m128i f2, f3;
};
inline Filtered2 FiltersSse2(__m128i line, uint8_t* t) {
    const __m128i next = _mm_srli_si128(line, 1);
    const __m128i prev = _mm_or_si128(_mm_slli_si128(line, 1), _mm_and_si128(line, _mm_cvtsi32_si128(0xFF)));
    const __m128i f2 = _mm_avg_epu8(line, next);
    const __m128i odd = _mm_and_si128(_mm_xor_si128(prev, next), _mm_set1_epi8(1));
    const __m128i f3 = _mm_avg_epu8(line, _mm_sub_epi8(_mm_avg_epu8(prev, next), odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + kLine), line);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + kF2), f2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + kF3), f3);
    return {f2, f3};
}

void TapsSse2(Edge4& e) {
    uint8_t* t = e.taps;
    const Filtered2 f = FiltersSse2(LineSse2(e), t);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + kHd), _mm_unpacklo_epi8(f.f2, _mm_srli_si128(f.f3, 1)));
    RowsRef(t);
}

// With SSSE3 the rows of horizontal down, horizontal up and vertical right are two byte
// shuffles of F2[0..7] and F3[0..7] side by side (and of the line for p[-1,3]).
#define KV_SSSE3 __attribute__((target("ssse3")))
KV_SSSE3 void TapsSsse3(Edge4& e) {
    uint8_t* t = e.taps;
    const __m128i line = LineSse2(e);
    const Filtered2 f = FiltersSse2(line, t);
    const __m128i x = _mm_unpacklo_epi64(f.f2, f.f3);  // byte i: F2[i], byte 8 + i: F3[i]
    const char z = -128;                               // clears the byte
    const __m128i hdHu = _mm_shuffle_epi8(x, _mm_setr_epi8(0, 9, 1, 10, 2, 11, 3, 12, 13, 14, 2, 10, 1, 9, 0, 8));
    const __m128i huVr = _mm_or_si128(_mm_shuffle_epi8(x, _mm_setr_epi8(z, z, z, z, 11, 4, 5, 6, 10, 12, 13, 14, z, z, z, z)),
                                      _mm_shuffle_epi8(line, _mm_setr_epi8(0, 0, 0, 0, z, z, z, z, z, z, z, z, z, z, z, z)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + kHd), hdHu);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + kHu + 6), huVr);
}

const TapsFn kTaps[] = {TapsRef, TapsSse2, TapsSsse3};
const int kTapsCount = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3")) ? 3 : 2;
#else
const TapsFn kTaps[] = {TapsRef};
const int kTapsCount = 1;
#endif
const TapsFn kActiveTaps = kTaps[kTapsCount - 1];
}  // namespace

const TapsFn* TapsKernels(int* n) {
    *n = kTapsCount;
    return kTaps;
}

Edge4 GatherEdge4(const Plane& rec, int px, int py, bool hasTop, bool hasTopRight, bool hasLeft, bool hasTopLeft) {
    Edge4 e;
    std::memset(&e, 0, offsetof(Edge4, taps));
    e.hasTop = hasTop;
    e.hasTopRight = hasTop && hasTopRight;
    e.hasLeft = hasLeft;
    e.hasTopLeft = hasTopLeft;
    const int w = rec.width;
    const uint8_t* at = rec.Row(py) + px;
    // The top and the left column each written in one store, which the taps' loads then read
    // straight back.
    if (hasTop) {
        const uint8_t* r = at - w;
        uint32_t t[2];
        std::memcpy(t, r, 4);
        if (hasTopRight) std::memcpy(t + 1, r + 4, 4);
        else t[1] = r[3] * 0x01010101u;
        std::memcpy(e.top, t, 8);
    }
    if (hasLeft) {
        const uint8_t l[4] = {at[-1], at[w - 1], at[2 * w - 1], at[3 * w - 1]};
        std::memcpy(e.left, l, 4);
    }
    if (hasTopLeft) e.topLeft = at[-w - 1];
    // Modes 0, 3, 7 need the top, 1 and 8 the left, 4, 5, 6 all neighbours.
    e.modes = static_cast<uint16_t>(1 << 2 | (hasTop ? 1 << 0 | 1 << 3 | 1 << 7 : 0) | (hasLeft ? 1 << 1 | 1 << 8 : 0) |
                                    (hasTop && hasLeft && hasTopLeft ? 1 << 4 | 1 << 5 | 1 << 6 : 0));
    kActiveTaps(e);
    return e;
}

int Dc4x4(const Edge4& e) {
    int s = 0;
    if (e.hasTop)
        for (int i = 0; i < 4; ++i) s += e.top[i];
    if (e.hasLeft)
        for (int i = 0; i < 4; ++i) s += e.left[i];
    if (e.hasTop && e.hasLeft) return (s + 4) >> 3;
    if (e.hasTop || e.hasLeft) return (s + 2) >> 2;
    return 128;
}

}  // namespace kv
