// The grab kernels with byte shuffles: sixteen 32-bit pixels become 48 bytes of 24-bit ones in
// four shuffles (and back), so the comparison, the narrowing and the widening take sixteen pixels
// a step. What is left of a line past the last whole sixteen goes to the reference.
#include "capture/grab32_kernels.h"

#if defined(__SSE2__)
#include <tmmintrin.h>

namespace {

#define GRAB_SSSE3 __attribute__((target("ssse3")))

struct Packed48 {
    __m128i v[3];
};

// Sixteen 32-bit pixels at s as the 48 bytes of their 24-bit form.
GRAB_SSSE3 inline Packed48 Pack16(const uint8_t* s) {
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i* p = reinterpret_cast<const __m128i*>(s);
    const __m128i c0 = _mm_shuffle_epi8(_mm_loadu_si128(p), drop);
    const __m128i c1 = _mm_shuffle_epi8(_mm_loadu_si128(p + 1), drop);
    const __m128i c2 = _mm_shuffle_epi8(_mm_loadu_si128(p + 2), drop);
    const __m128i c3 = _mm_shuffle_epi8(_mm_loadu_si128(p + 3), drop);
    return {{_mm_or_si128(c0, _mm_slli_si128(c1, 12)), _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)),
             _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4))}};
}

// Whether the sixteen 24-bit pixels at a equal the sixteen 32-bit ones at b.
GRAB_SSSE3 inline bool Same16(const uint8_t* a, const uint8_t* b) {
    const Packed48 q = Pack16(b);
    const __m128i* p = reinterpret_cast<const __m128i*>(a);
    const __m128i eq = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(q.v[0], _mm_loadu_si128(p)),
                                                   _mm_cmpeq_epi8(q.v[1], _mm_loadu_si128(p + 1))),
                                     _mm_cmpeq_epi8(q.v[2], _mm_loadu_si128(p + 2)));
    return _mm_movemask_epi8(eq) == 0xFFFF;
}

GRAB_SSSE3 int32_t FirstDiffSsse3(const uint8_t* a, const uint8_t* b, int32_t c) {
    int32_t x = 0;
    while (x + 16 <= c && Same16(a + 3 * x, b + 4 * x)) x += 16;
    return x + Grab32Reference().firstDiff(a + 3 * x, b + 4 * x, c - x);
}

GRAB_SSSE3 int32_t LastDiffSsse3(const uint8_t* a, const uint8_t* b, int32_t from, int32_t c) {
    int32_t x = c;
    while (x - 16 >= from && Same16(a + 3 * (x - 16), b + 4 * (x - 16))) x -= 16;
    return Grab32Reference().lastDiff(a, b, from, x);
}

GRAB_SSSE3 void NarrowSsse3(uint8_t* d, const uint8_t* s, int32_t w) {
    int32_t x = 0;
    for (; x + 16 <= w; x += 16, s += 64, d += 48) {
        const Packed48 q = Pack16(s);
        __m128i* o = reinterpret_cast<__m128i*>(d);
        _mm_storeu_si128(o, q.v[0]);
        _mm_storeu_si128(o + 1, q.v[1]);
        _mm_storeu_si128(o + 2, q.v[2]);
    }
    Grab32Reference().narrow(d, s, w - x);
}

// Sixteen pixels from exactly their 48 bytes: each quarter brought to the front of a register,
// then spread to four words with zero top bytes.
GRAB_SSSE3 void WidenSsse3(uint8_t* d, const uint8_t* s, int32_t w) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int32_t x = 0;
    for (; x + 16 <= w; x += 16, s += 48, d += 64) {
        const __m128i* p = reinterpret_cast<const __m128i*>(s);
        const __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1), v2 = _mm_loadu_si128(p + 2);
        __m128i* o = reinterpret_cast<__m128i*>(d);
        _mm_storeu_si128(o, _mm_shuffle_epi8(v0, spread));
        _mm_storeu_si128(o + 1, _mm_shuffle_epi8(_mm_alignr_epi8(v1, v0, 12), spread));
        _mm_storeu_si128(o + 2, _mm_shuffle_epi8(_mm_alignr_epi8(v2, v1, 8), spread));
        _mm_storeu_si128(o + 3, _mm_shuffle_epi8(_mm_srli_si128(v2, 4), spread));
    }
    Grab32Reference().widen(d, s, w - x);
}

const Grab32Kernels kSsse3 = {"ssse3", FirstDiffSsse3, LastDiffSsse3, NarrowSsse3, WidenSsse3};

}  // namespace

const Grab32Kernels& Grab32Ssse3() { return kSsse3; }
#endif
