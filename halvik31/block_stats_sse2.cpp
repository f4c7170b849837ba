// The block statistics four pixels at a time with SSE2. Compiled for SSE2 by function attribute,
// so that the 32-bit build still runs (through the reference) on processors without it.
#include "block_stats.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

namespace halvik {
namespace {

#define HV_SSE2 __attribute__((target("sse2")))

// Per pixel, the largest-channel test made bytewise: |a - b| per byte, the unused byte cleared.
HV_SSE2 inline __m128i AbsStep(__m128i a, __m128i b, __m128i colour) {
    return _mm_and_si128(_mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)), colour);
}

// Adds 1 per pixel to equal (all channels equal) and to within (no channel beyond kSmallStep).
HV_SSE2 inline void Count(__m128i step, __m128i& equal, __m128i& within) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi8(kSmallStep);
    equal = _mm_sub_epi32(equal, _mm_cmpeq_epi32(step, zero));
    within = _mm_sub_epi32(within, _mm_cmpeq_epi32(_mm_subs_epu8(step, limit), zero));
}

HV_SSE2 inline int32_t LaneSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

}  // namespace

HV_SSE2 BlockStats BlockStatsSse2(const uint8_t* top, ptrdiff_t down, int height) {
    static_assert(kBlockSize == 16, "four vectors of four pixels per block row");
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    __m128i equal = _mm_setzero_si128(), within = _mm_setzero_si128();
    __m128i up[4];
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = top + y * down;
        __m128i v[4];
        for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * k));
        for (int k = 0; k < 4; ++k) {
            // Each pixel with its right neighbour: a load one pixel further on, except for the
            // last vector, whose load would leave the block: there the last pixel is paired with
            // itself, one equal pair per row, taken off below.
            const __m128i right = k < 3 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * k + 4))
                                        : _mm_shuffle_epi32(v[k], _MM_SHUFFLE(3, 3, 2, 1));
            Count(AbsStep(v[k], right, colour), equal, within);
            if (y > 0) Count(AbsStep(v[k], up[k], colour), equal, within);
            up[k] = v[k];
        }
    }
    BlockStats s;
    s.pairs = height * (kBlockSize - 1) + (height - 1) * kBlockSize;
    s.equal = LaneSum(equal) - height;  // the last pixels paired with themselves
    s.small = LaneSum(within) - height - s.equal;
    return s;
}

bool HasBlockStatsSse2() {
#if defined(__x86_64__)
    return true;
#else
    static const bool sse2 = (__builtin_cpu_init(), __builtin_cpu_supports("sse2") != 0);
    return sse2;
#endif
}

}  // namespace halvik

#else

namespace halvik {

BlockStats BlockStatsSse2(const uint8_t* top, ptrdiff_t down, int height) {
    return BlockStatsReference(top, down, kBlockSize, height);
}

bool HasBlockStatsSse2() { return false; }

}  // namespace halvik

#endif
