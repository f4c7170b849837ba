#include "deblock.h"

#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "tables.h"

namespace kv {

namespace {
inline int Clip3(int lo, int hi, int v) { return v < lo ? lo : v > hi ? hi : v; }
inline uint8_t Clip1(int v) { return static_cast<uint8_t>(Clip3(0, 255, v)); }

// ---- reference kernel: one line at a time ----------------------------------------------------

// Filters one line of samples across an edge (8.7.2.3, 8.7.2.4). q0p[k * step] is q_k,
// q0p[-(k + 1) * step] is p_k.
template <bool chroma>
void FilterLine(uint8_t* q0p, int step, int bS, int alpha, int beta, int tc0) {
    const int p0 = q0p[-step], p1 = q0p[-2 * step], q0 = q0p[0], q1 = q0p[step];
    if (!(std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta)) return;
    if (chroma) {
        if (bS < 4) {
            const int tc = tc0 + 1;
            const int d = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
            q0p[-step] = Clip1(p0 + d);
            q0p[0] = Clip1(q0 - d);
        } else {
            q0p[-step] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
            q0p[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
        }
        return;
    }
    const int p2 = q0p[-3 * step], q2 = q0p[2 * step];
    const bool ap = std::abs(p2 - p0) < beta, aq = std::abs(q2 - q0) < beta;
    if (bS < 4) {
        const int tc = tc0 + ap + aq;
        const int d = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
        q0p[-step] = Clip1(p0 + d);
        q0p[0] = Clip1(q0 - d);
        if (ap) q0p[-2 * step] = static_cast<uint8_t>(p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1));
        if (aq) q0p[step] = static_cast<uint8_t>(q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1));
        return;
    }
    const int p3 = q0p[-4 * step], q3 = q0p[3 * step];
    const bool strong = std::abs(p0 - q0) < ((alpha >> 2) + 2);
    if (ap && strong) {
        q0p[-step] = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
        q0p[-2 * step] = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
        q0p[-3 * step] = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    } else {
        q0p[-step] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
    }
    if (aq && strong) {
        q0p[0] = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
        q0p[step] = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
        q0p[2 * step] = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
    } else {
        q0p[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
    }
}

// The lines of one edge; across steps from p to q, along from one line to the next.
template <bool chroma>
void FilterLines(uint8_t* q0, int across, int along, const EdgeParams& e) {
    for (int k = 0; k < (chroma ? 8 : 16); ++k) {
        const int seg = chroma ? k >> 1 : k >> 2;
        if (e.bS[seg] > 0) FilterLine<chroma>(q0 + k * along, across, e.bS[seg], e.alpha, e.beta, e.tc0[seg]);
    }
}

void LumaVRef(uint8_t* q0, int stride, const EdgeParams& e) { FilterLines<false>(q0, 1, stride, e); }
void LumaHRef(uint8_t* q0, int stride, const EdgeParams& e) { FilterLines<false>(q0, stride, 1, e); }
void ChromaVRef(uint8_t* cb, uint8_t* cr, int stride, const EdgeParams& e) {
    FilterLines<true>(cb, 1, stride, e);
    FilterLines<true>(cr, 1, stride, e);
}
void ChromaHRef(uint8_t* cb, uint8_t* cr, int stride, const EdgeParams& e) {
    FilterLines<true>(cb, stride, 1, e);
    FilterLines<true>(cr, stride, 1, e);
}

const DeblockKernels kReference = {LumaVRef, LumaHRef, ChromaVRef, ChromaHRef};

#ifdef __SSE2__
// ---- SSE2 kernel: the 16 lines of an edge (luma, or 8 Cb then 8 Cr lines) in the 16 byte lanes
// of one register per sample position; the masks are taken on bytes, the arithmetic is done on
// 16-bit lanes, one half of the lines at a time, and packing back to bytes saturates as Clip1.
using V = __m128i;

inline V AbsDiff(V a, V b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
// 0xFF in the lanes where d < limit, given limit - 1 in every lane (limit >= 1).
inline V Below(V d, V limitMinus1) { return _mm_cmpeq_epi8(_mm_subs_epu8(d, limitMinus1), _mm_setzero_si128()); }
inline V Select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
inline V Splat8(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
// One half of the byte lanes as 16-bit lanes; of a mask, as 16-bit masks.
inline V Widen(V v, int half) {
    return half ? _mm_unpackhi_epi8(v, _mm_setzero_si128()) : _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
inline V WidenMask(V m, int half) { return half ? _mm_unpackhi_epi8(m, m) : _mm_unpacklo_epi8(m, m); }
inline V Narrow(const V v[2]) { return _mm_packus_epi16(v[0], v[1]); }

// The segments' bS and tC0 as byte lanes: on (bS > 0), strong (bS 4), tc0.
struct Lanes {
    V on, strong, tc0;
};
inline int Mask(bool b) { return b ? -1 : 0; }

// Luma: four lanes (lines) per segment.
Lanes LumaLanes(const EdgeParams& e) {
    const int* s = e.bS;
    return {_mm_set_epi32(Mask(s[3] > 0), Mask(s[2] > 0), Mask(s[1] > 0), Mask(s[0] > 0)),
            _mm_set_epi32(Mask(s[3] == 4), Mask(s[2] == 4), Mask(s[1] == 4), Mask(s[0] == 4)),
            _mm_set_epi32(e.tc0[3] * 0x01010101, e.tc0[2] * 0x01010101, e.tc0[1] * 0x01010101, e.tc0[0] * 0x01010101)};
}

// Chroma: two lanes per segment, Cb in lanes 0-7 and Cr in lanes 8-15.
Lanes ChromaLanes(const EdgeParams& e) {
    const int* s = e.bS;
    auto m = [](bool b) { return static_cast<short>(b ? -1 : 0); };
    auto t = [&](int k) { return static_cast<short>(e.tc0[k] * 0x0101); };
    return {_mm_set_epi16(m(s[3] > 0), m(s[2] > 0), m(s[1] > 0), m(s[0] > 0), m(s[3] > 0), m(s[2] > 0), m(s[1] > 0), m(s[0] > 0)),
            _mm_set_epi16(m(s[3] == 4), m(s[2] == 4), m(s[1] == 4), m(s[0] == 4), m(s[3] == 4), m(s[2] == 4), m(s[1] == 4),
                          m(s[0] == 4)),
            _mm_set_epi16(t(3), t(2), t(1), t(0), t(3), t(2), t(1), t(0))};
}

// (((q0 - p0) << 2) + (p1 - q1) + 4) >> 3 clipped to +-tc, on 16-bit lanes.
inline V Delta(V p1, V p0, V q0, V q1, V tc) {
    V d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
    d = _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(4)), 3);
    return _mm_min_epi16(_mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), tc)), tc);
}

// p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 p1) >> 1), on 16-bit lanes.
inline V Inner(V p2, V p1, V avg, V tc0) {
    const V d = _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(p2, avg), _mm_slli_epi16(p1, 1)), 1);
    return _mm_add_epi16(p1, _mm_min_epi16(_mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), tc0)), tc0));
}

// Filters the 16 lines of a luma edge in place (p[k] is p_k, q[k] is q_k); false when no
// sample changes, nothing is to be stored then.
[[gnu::always_inline]] inline bool FilterLuma(V p[4], V q[4], const EdgeParams& e, const Lanes& l) {
    const V beta1 = Splat8(e.beta - 1);
    const V dp0q0 = AbsDiff(p[0], q[0]), dp1 = AbsDiff(p[1], p[0]), dq1 = AbsDiff(q[1], q[0]);
    const V dp2 = AbsDiff(p[2], p[0]), dq2 = AbsDiff(q[2], q[0]);
    V filt = _mm_and_si128(l.on, Below(dp0q0, Splat8(e.alpha - 1)));
    filt = _mm_and_si128(filt, _mm_and_si128(Below(dp1, beta1), Below(dq1, beta1)));
    // A flat line (every sample the filter reads equal) comes out as it went in.
    V spread = _mm_or_si128(_mm_or_si128(dp0q0, dp1), _mm_or_si128(dq1, _mm_or_si128(dp2, dq2)));
    spread = _mm_or_si128(spread, _mm_and_si128(l.strong, _mm_or_si128(AbsDiff(p[3], p[0]), AbsDiff(q[3], q[0]))));
    filt = _mm_andnot_si128(_mm_cmpeq_epi8(spread, _mm_setzero_si128()), filt);
    if (_mm_movemask_epi8(filt) == 0) return false;
    const V ap = Below(dp2, beta1), aq = Below(dq2, beta1);
    const V weak = _mm_andnot_si128(l.strong, filt), strong = _mm_and_si128(l.strong, filt);
    V np[3] = {p[0], p[1], p[2]}, nq[3] = {q[0], q[1], q[2]};
    if (_mm_movemask_epi8(weak)) {
        V rp0[2], rq0[2], rp1[2], rq1[2];
        for (int h = 0; h < 2; ++h) {
            const V P2 = Widen(p[2], h), P1 = Widen(p[1], h), P0 = Widen(p[0], h);
            const V Q0 = Widen(q[0], h), Q1 = Widen(q[1], h), Q2 = Widen(q[2], h);
            const V tc0 = Widen(l.tc0, h);
            const V tc = _mm_sub_epi16(_mm_sub_epi16(tc0, WidenMask(ap, h)), WidenMask(aq, h));
            const V d = Delta(P1, P0, Q0, Q1, tc);
            rp0[h] = _mm_add_epi16(P0, d);
            rq0[h] = _mm_sub_epi16(Q0, d);
            const V avg = _mm_avg_epu16(P0, Q0);
            rp1[h] = Inner(P2, P1, avg, tc0);
            rq1[h] = Inner(Q2, Q1, avg, tc0);
        }
        np[0] = Select(weak, Narrow(rp0), np[0]);
        nq[0] = Select(weak, Narrow(rq0), nq[0]);
        np[1] = Select(_mm_and_si128(weak, ap), Narrow(rp1), np[1]);
        nq[1] = Select(_mm_and_si128(weak, aq), Narrow(rq1), nq[1]);
    }
    if (_mm_movemask_epi8(strong)) {
        const V near = Below(dp0q0, Splat8((e.alpha >> 2) + 1));
        const V sp = _mm_and_si128(strong, _mm_and_si128(ap, near)), sq = _mm_and_si128(strong, _mm_and_si128(aq, near));
        V a0[2], a1[2], a2[2], w0[2], b0[2], b1[2], b2[2], x0[2];
        const V two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
        for (int h = 0; h < 2; ++h) {
            const V P3 = Widen(p[3], h), P2 = Widen(p[2], h), P1 = Widen(p[1], h), P0 = Widen(p[0], h);
            const V Q0 = Widen(q[0], h), Q1 = Widen(q[1], h), Q2 = Widen(q[2], h), Q3 = Widen(q[3], h);
            const V s = _mm_add_epi16(P0, Q0);
            // (p2 + 2 p1 + 2 p0 + 2 q0 + q1 + 4) >> 3, (p2 + p1 + p0 + q0 + 2) >> 2,
            // (2 p3 + 3 p2 + p1 + p0 + q0 + 4) >> 3, and the weak (2 p1 + p0 + q1 + 2) >> 2; q alike.
            a0[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(P2, _mm_slli_epi16(_mm_add_epi16(P1, s), 1)), _mm_add_epi16(Q1, four)), 3);
            a1[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(P2, P1), _mm_add_epi16(s, two)), 2);
            a2[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(P3, P2), 1), P2),
                                                 _mm_add_epi16(_mm_add_epi16(P1, s), four)), 3);
            w0[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(P1, 1), P0), _mm_add_epi16(Q1, two)), 2);
            b0[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(Q2, _mm_slli_epi16(_mm_add_epi16(Q1, s), 1)), _mm_add_epi16(P1, four)), 3);
            b1[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(Q2, Q1), _mm_add_epi16(s, two)), 2);
            b2[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(Q3, Q2), 1), Q2),
                                                 _mm_add_epi16(_mm_add_epi16(Q1, s), four)), 3);
            x0[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(Q1, 1), Q0), _mm_add_epi16(P1, two)), 2);
        }
        np[0] = Select(strong, Select(sp, Narrow(a0), Narrow(w0)), np[0]);
        np[1] = Select(sp, Narrow(a1), np[1]);
        np[2] = Select(sp, Narrow(a2), np[2]);
        nq[0] = Select(strong, Select(sq, Narrow(b0), Narrow(x0)), nq[0]);
        nq[1] = Select(sq, Narrow(b1), nq[1]);
        nq[2] = Select(sq, Narrow(b2), nq[2]);
    }
    for (int k = 0; k < 3; ++k) {
        p[k] = np[k];
        q[k] = nq[k];
    }
    return true;
}

// Filters the 16 chroma lines in place (p[k] is p_k, q[k] is q_k, k = 0, 1); false when no
// sample changes.
[[gnu::always_inline]] inline bool FilterChroma(V p[2], V q[2], const EdgeParams& e, const Lanes& l) {
    const V beta1 = Splat8(e.beta - 1);
    const V dp0q0 = AbsDiff(p[0], q[0]), dp1 = AbsDiff(p[1], p[0]), dq1 = AbsDiff(q[1], q[0]);
    V filt = _mm_and_si128(l.on, Below(dp0q0, Splat8(e.alpha - 1)));
    filt = _mm_and_si128(filt, _mm_and_si128(Below(dp1, beta1), Below(dq1, beta1)));
    const V spread = _mm_or_si128(dp0q0, _mm_or_si128(dp1, dq1));
    filt = _mm_andnot_si128(_mm_cmpeq_epi8(spread, _mm_setzero_si128()), filt);
    if (_mm_movemask_epi8(filt) == 0) return false;
    V wp[2], wq[2], sp[2], sq[2];
    const V two = _mm_set1_epi16(2);
    for (int h = 0; h < 2; ++h) {
        const V P1 = Widen(p[1], h), P0 = Widen(p[0], h), Q0 = Widen(q[0], h), Q1 = Widen(q[1], h);
        const V d = Delta(P1, P0, Q0, Q1, _mm_add_epi16(Widen(l.tc0, h), _mm_set1_epi16(1)));
        wp[h] = _mm_add_epi16(P0, d);
        wq[h] = _mm_sub_epi16(Q0, d);
        sp[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(P1, 1), P0), _mm_add_epi16(Q1, two)), 2);
        sq[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(Q1, 1), Q0), _mm_add_epi16(P1, two)), 2);
    }
    p[0] = Select(filt, Select(l.strong, Narrow(sp), Narrow(wp)), p[0]);
    q[0] = Select(filt, Select(l.strong, Narrow(sq), Narrow(wq)), q[0]);
    return true;
}

inline V Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const V*>(p)); }
inline void Store8(uint8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<V*>(p), v); }
inline V Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline void Store16(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
inline V Load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline void Store4(uint8_t* p, V v) {
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
}

// 16 rows of 8 bytes (low halves of r) to 8 columns of 16 bytes, and back.
void Transpose16x8(const V r[16], V c[8]) {
    V t[8], u[8], v[8];
    for (int i = 0; i < 8; ++i) t[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
    for (int i = 0; i < 4; ++i) {  // u[2i]: columns 0-3 of rows 4i..4i+3, u[2i+1]: columns 4-7
        u[2 * i] = _mm_unpacklo_epi16(t[2 * i], t[2 * i + 1]);
        u[2 * i + 1] = _mm_unpackhi_epi16(t[2 * i], t[2 * i + 1]);
    }
    for (int g = 0; g < 2; ++g) {  // v[4g + j]: columns 2j, 2j + 1 of rows 8g..8g+7
        v[4 * g] = _mm_unpacklo_epi32(u[4 * g], u[4 * g + 2]);
        v[4 * g + 1] = _mm_unpackhi_epi32(u[4 * g], u[4 * g + 2]);
        v[4 * g + 2] = _mm_unpacklo_epi32(u[4 * g + 1], u[4 * g + 3]);
        v[4 * g + 3] = _mm_unpackhi_epi32(u[4 * g + 1], u[4 * g + 3]);
    }
    for (int j = 0; j < 4; ++j) {
        c[2 * j] = _mm_unpacklo_epi64(v[j], v[4 + j]);
        c[2 * j + 1] = _mm_unpackhi_epi64(v[j], v[4 + j]);
    }
}

// 8 columns of 16 bytes back to 16 rows of 8 bytes, stored stride apart from p: each register of
// the last step holds two rows.
void StoreTransposed8x16(const V c[8], uint8_t* p, int stride) {
    V a[8], b[8];
    for (int j = 0; j < 4; ++j) {  // a[2j]: columns 2j, 2j + 1 of rows 0-7, a[2j + 1]: of rows 8-15
        a[2 * j] = _mm_unpacklo_epi8(c[2 * j], c[2 * j + 1]);
        a[2 * j + 1] = _mm_unpackhi_epi8(c[2 * j], c[2 * j + 1]);
    }
    for (int g = 0; g < 2; ++g) {  // b[4g..]: columns 0-3 / 4-7 of rows 8g..8g+3 and 8g+4..8g+7
        b[4 * g] = _mm_unpacklo_epi16(a[g], a[2 + g]);
        b[4 * g + 1] = _mm_unpackhi_epi16(a[g], a[2 + g]);
        b[4 * g + 2] = _mm_unpacklo_epi16(a[4 + g], a[6 + g]);
        b[4 * g + 3] = _mm_unpackhi_epi16(a[4 + g], a[6 + g]);
    }
    for (int g = 0; g < 2; ++g)
        for (int half = 0; half < 2; ++half) {
            const V lo = _mm_unpacklo_epi32(b[4 * g + half], b[4 * g + 2 + half]);
            const V hi = _mm_unpackhi_epi32(b[4 * g + half], b[4 * g + 2 + half]);
            uint8_t* row = p + (8 * g + 4 * half) * stride;
            _mm_storel_epi64(reinterpret_cast<V*>(row), lo);
            _mm_storeh_pi(reinterpret_cast<__m64*>(row + stride), _mm_castsi128_ps(lo));
            _mm_storel_epi64(reinterpret_cast<V*>(row + 2 * stride), hi);
            _mm_storeh_pi(reinterpret_cast<__m64*>(row + 3 * stride), _mm_castsi128_ps(hi));
        }
}

void LumaVSse2(uint8_t* q0, int stride, const EdgeParams& e) {
    V r[16], c[8];
    for (int k = 0; k < 16; ++k) r[k] = Load8(q0 - 4 + k * stride);
    Transpose16x8(r, c);
    V p[4] = {c[3], c[2], c[1], c[0]}, q[4] = {c[4], c[5], c[6], c[7]};
    if (!FilterLuma(p, q, e, LumaLanes(e))) return;
    const V out[8] = {p[3], p[2], p[1], p[0], q[0], q[1], q[2], q[3]};
    StoreTransposed8x16(out, q0 - 4, stride);
}

void LumaHSse2(uint8_t* q0, int stride, const EdgeParams& e) {
    V p[4], q[4];
    for (int k = 0; k < 4; ++k) {
        p[k] = Load16(q0 - (k + 1) * stride);
        q[k] = Load16(q0 + k * stride);
    }
    if (!FilterLuma(p, q, e, LumaLanes(e))) return;
    for (int k = 0; k < 3; ++k) {
        Store16(q0 - (k + 1) * stride, p[k]);
        Store16(q0 + k * stride, q[k]);
    }
}

void ChromaVSse2(uint8_t* cb, uint8_t* cr, int stride, const EdgeParams& e) {
    // Rows of 4 bytes p1 p0 q0 q1: 8 of Cb, then 8 of Cr, transposed to 4 columns of 16 lines.
    V r[16];
    for (int k = 0; k < 8; ++k) {
        r[k] = Load4(cb - 2 + k * stride);
        r[8 + k] = Load4(cr - 2 + k * stride);
    }
    V t[8], u[4];
    for (int i = 0; i < 8; ++i) t[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
    for (int i = 0; i < 4; ++i) u[i] = _mm_unpacklo_epi16(t[2 * i], t[2 * i + 1]);  // columns 0-3 of rows 4i..4i+3
    const V v0 = _mm_unpacklo_epi32(u[0], u[1]), v1 = _mm_unpackhi_epi32(u[0], u[1]);
    const V v2 = _mm_unpacklo_epi32(u[2], u[3]), v3 = _mm_unpackhi_epi32(u[2], u[3]);
    V p[2] = {_mm_unpackhi_epi64(v0, v2), _mm_unpacklo_epi64(v0, v2)};
    V q[2] = {_mm_unpacklo_epi64(v1, v3), _mm_unpackhi_epi64(v1, v3)};
    if (!FilterChroma(p, q, e, ChromaLanes(e))) return;
    const V a0 = _mm_unpacklo_epi8(p[1], p[0]), a1 = _mm_unpackhi_epi8(p[1], p[0]);
    const V a2 = _mm_unpacklo_epi8(q[0], q[1]), a3 = _mm_unpackhi_epi8(q[0], q[1]);
    const V b[4] = {_mm_unpacklo_epi16(a0, a2), _mm_unpackhi_epi16(a0, a2), _mm_unpacklo_epi16(a1, a3),
                    _mm_unpackhi_epi16(a1, a3)};
    for (int i = 0; i < 4; ++i) {
        V x = b[i];
        for (int j = 0; j < 4; ++j, x = _mm_srli_si128(x, 4)) {
            const int k = 4 * i + j;
            Store4((k < 8 ? cb : cr) - 2 + (k & 7) * stride, x);
        }
    }
}

void ChromaHSse2(uint8_t* cb, uint8_t* cr, int stride, const EdgeParams& e) {
    auto load = [&](int k) { return _mm_unpacklo_epi64(Load8(cb + k * stride), Load8(cr + k * stride)); };
    V p[2] = {load(-1), load(-2)}, q[2] = {load(0), load(1)};
    if (!FilterChroma(p, q, e, ChromaLanes(e))) return;
    Store8(cb - stride, p[0]);
    Store8(cr - stride, _mm_unpackhi_epi64(p[0], p[0]));
    Store8(cb, q[0]);
    Store8(cr, _mm_unpackhi_epi64(q[0], q[0]));
}

const DeblockKernels kSse2 = {LumaVSse2, LumaHSse2, ChromaVSse2, ChromaHSse2};
const DeblockKernels* const kAll[] = {&kReference, &kSse2};
#else
const DeblockKernels* const kAll[] = {&kReference};
#endif

const DeblockKernels& Active() { return *kAll[sizeof(kAll) / sizeof(kAll[0]) - 1]; }

// bS of the four segments of edge e (0: the macroblock edge, with P the neighbour) in direction
// dir (0: vertical edges) of macroblock Q; returns whether any is non-zero. Between inter
// macroblocks (8.7.2.1): 2 with a residual on either side, else 1 for a motion difference of a
// full sample or more. Segments 0, 1 and 2, 3 lie in one row (column) of 8x8 quadrants: two
// motion comparisons per edge, none on edges 1 and 3, which lie inside a quadrant.
bool EdgeStrengths(const MbInfo& P, const MbInfo& Q, int dir, int e, int bS[4]) {
    if (Q.Intra() || P.Intra()) {  // P is Q itself inside the macroblock
        for (int k = 0; k < 4; ++k) bS[k] = e == 0 ? 4 : 3;
        return true;
    }
    const int pe = (e + 3) & 3;  // the p side's column (row) of blocks
    int any = 0;
    for (int h = 0; h < 2; ++h) {
        bool residual[2];
        for (int j = 0; j < 2; ++j) {
            const int k = 2 * h + j;
            const int qBlk = dir == 0 ? k * 4 + e : e * 4 + k, pBlk = dir == 0 ? k * 4 + pe : pe * 4 + k;
            residual[j] = (P.nzLuma[pBlk] | Q.nzLuma[qBlk]) != 0;
        }
        int moved = 0;
        if ((e & 1) == 0 && !(residual[0] && residual[1])) {
            const int pq = dir == 0 ? h * 2 + (pe >> 1) : (pe >> 1) * 2 + h, qq = dir == 0 ? h * 2 + (e >> 1) : (e >> 1) * 2 + h;
            moved = std::abs(P.mvx[pq] - Q.mvx[qq]) >= 4 || std::abs(P.mvy[pq] - Q.mvy[qq]) >= 4;
        }
        for (int j = 0; j < 2; ++j) {
            bS[2 * h + j] = residual[j] ? 2 : moved;
            any |= bS[2 * h + j];
        }
    }
    return any != 0;
}

// The edge's thresholds from the average QP of its two sides; false when they rule filtering out.
bool EdgeThresholds(int qpAvg, EdgeParams& p) {
    const int index = Clip3(0, 51, qpAvg);  // indexA = indexB: no filter offsets
    p.alpha = kAlpha[index];
    p.beta = kBeta[index];
    if (p.alpha == 0 || p.beta == 0) return false;
    const uint8_t* t = kTc0[index];
    const int byBs[5] = {0, t[0], t[1], t[2], 0};  // tC0 by bS (unused for 0 and 4)
    for (int k = 0; k < 4; ++k) p.tc0[k] = byBs[p.bS[k]];
    return true;
}

// Whether the edges of the macroblock at (mx, my) can be filtered: it or its left or upper
// neighbour changed.
bool Filtered(const uint8_t* changed, int mbw, int mx, int my) {
    const uint8_t* c = changed + my * mbw + mx;
    return c[0] || (mx > 0 && c[-1]) || (my > 0 && c[-mbw]);
}
}  // namespace

const DeblockKernels& ReferenceDeblockKernels() { return kReference; }

const DeblockKernels* const* AllDeblockKernels(int* n) {
    *n = static_cast<int>(sizeof(kAll) / sizeof(kAll[0]));
    return kAll;
}

void DeblockReach(const uint8_t* changed, int mbw, int mbh, uint8_t* reach) {
    std::memset(reach, 0, static_cast<size_t>(mbw) * mbh);
    for (int my = 0; my < mbh; ++my)
        for (int mx = 0; mx < mbw; ++mx) {
            if (!Filtered(changed, mbw, mx, my)) continue;
            uint8_t* r = reach + my * mbw + mx;
            r[0] = 1;
            if (mx > 0) r[-1] = 1;
            if (my > 0) r[-mbw] = 1;
        }
}

void DeblockPicture(Picture& pic, const std::vector<MbInfo>& mbs, int mbw, int mbh, const uint8_t* changed,
                    int chromaQpOffset) {
    const DeblockKernels& k = Active();
    const int ls = pic.y.width, cs = pic.u.width;
    for (int my = 0; my < mbh; ++my)
        for (int mx = 0; mx < mbw; ++mx) {
            if (changed && !Filtered(changed, mbw, mx, my)) continue;
            const MbInfo& Q = mbs[my * mbw + mx];
            // Vertical edges left to right, then horizontal edges top to bottom (8.7).
            for (int dir = 0; dir < 2; ++dir)
                for (int e = 0; e < 4; ++e) {
                    if (e == 0 && (dir == 0 ? mx == 0 : my == 0)) continue;  // the picture's edge
                    const MbInfo& P = e > 0 ? Q : dir == 0 ? mbs[my * mbw + mx - 1] : mbs[(my - 1) * mbw + mx];
                    EdgeParams p;
                    if (!EdgeStrengths(P, Q, dir, e, p.bS)) continue;
                    if (EdgeThresholds((P.qp + Q.qp + 1) >> 1, p)) {
                        uint8_t* y = pic.y.Row(my * 16 + (dir == 1 ? e * 4 : 0)) + mx * 16 + (dir == 0 ? e * 4 : 0);
                        (dir == 0 ? k.lumaV : k.lumaH)(y, ls, p);
                    }
                    // Chroma edges 0 and 4 follow luma edges 0 and 8.
                    if ((e & 1) == 0 && EdgeThresholds((ChromaQp(P.qp, chromaQpOffset) + ChromaQp(Q.qp, chromaQpOffset) + 1) >> 1, p)) {
                        const size_t at = static_cast<size_t>(my * 8 + (dir == 1 ? e * 2 : 0)) * cs + mx * 8 + (dir == 0 ? e * 2 : 0);
                        (dir == 0 ? k.chromaV : k.chromaH)(pic.u.data.data() + at, pic.v.data.data() + at, cs, p);
                    }
                }
        }
}

}  // namespace kv
