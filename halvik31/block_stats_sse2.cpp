// The block statistics four pixels at a time with SSE2. Compiled for SSE2 by function attribute,
// so that the 32-bit build still runs (through the reference) on processors without it.
#include "block_stats.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

namespace halvik {
namespace {

#define HV_SSE2 __attribute__((target("sse2")))

// Per pixel, the largest channel step |a - b| bytewise (pixels with the unused byte cleared).
HV_SSE2 inline __m128i AbsStep(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// Counts the pairs of four pixels with their right (steps r) and upper (steps u) neighbours in
// byte counters: bytes 0-7 of counts gain 1 per equal pair, bytes 8-15 per pair within
// kSmallStep. A pixel's steps are zero (or at most kSmallStep) exactly when its 32-bit lane is
// zero after the saturating subtraction; packing with signed saturation keeps zero and non-zero
// apart, down to one byte per pair.
HV_SSE2 inline void CountPairs(__m128i r, __m128i u, __m128i& counts) {
    const __m128i limit = _mm_set1_epi8(kSmallStep);
    const __m128i equal = _mm_packs_epi32(r, u);
    const __m128i within = _mm_packs_epi32(_mm_subs_epu8(r, limit), _mm_subs_epu8(u, limit));
    counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_packs_epi16(equal, within), _mm_setzero_si128()));
}

// The pairs of one block row; up: the row above (without one: none counted), replaced by this row.
HV_SSE2 __attribute__((always_inline)) inline void CountRow(const uint8_t* row, __m128i up[4], bool hasUp,
                                                             __m128i& counts) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    __m128i v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * k)), colour);
    for (int k = 0; k < 4; ++k) {
        // Each pixel with its right neighbour: a load one pixel further on, except for the last
        // vector, whose load would leave the block: there the last pixel is paired with itself,
        // one equal pair per row, taken off by the caller.
        const __m128i right = k < 3 ? _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * k + 4)), colour)
                                    : _mm_shuffle_epi32(v[k], _MM_SHUFFLE(3, 3, 2, 1));
        // Without a row above, steps beyond kSmallStep count for no upper pairs.
        CountPairs(AbsStep(v[k], right), hasUp ? AbsStep(v[k], up[k]) : colour, counts);
        up[k] = v[k];
    }
}

}  // namespace

HV_SSE2 BlockStats BlockStatsSse2(const uint8_t* top, ptrdiff_t down, int height) {
    static_assert(kBlockSize == 16, "four vectors of four pixels per block row");
    // At most 4 pairs per byte counter and row: 64 per block.
    static_assert(4 * kBlockSize < 256, "byte counters");
    __m128i counts = _mm_setzero_si128();
    __m128i up[4];
    CountRow(top, up, false, counts);
    for (int y = 1; y < height; ++y) CountRow(top + y * down, up, true, counts);
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    BlockStats s;
    s.pairs = height * (kBlockSize - 1) + (height - 1) * kBlockSize;
    s.equal = _mm_cvtsi128_si32(sums) - height;  // the last pixels paired with themselves
    s.small = _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)) - height - s.equal;
    return s;
}

#if !defined(__x86_64__)
namespace {
// Read when the library is loaded, not at the first call: a function's own static would take the
// C++ runtime's once-lock on the calling thread (the host's converter thread), and the thread
// library linked into this DLL then allocates a record of that thread that it never frees, one
// more with every load of the DLL (every capture instance loads it).
const bool kSse2 = (__builtin_cpu_init(), __builtin_cpu_supports("sse2") != 0);
}  // namespace
#endif

bool HasBlockStatsSse2() {
#if defined(__x86_64__)
    return true;
#else
    return kSse2;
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
