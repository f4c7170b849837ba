#include "mask_plane.h"

#include <algorithm>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "mask.h"

namespace {
// The mask routine's blocks are 16 rows high and laid from the rectangle's top: a rectangle cut
// into bands of this many rows from its top gets the same blocks, and a band's pixels stay in
// the cache between their conversion and the mask routine's pass over them.
constexpr int kBandRows = 16;
}  // namespace

MaskPlane::MaskPlane(int width, int height)
    : m_w(width), m_h(height), m_plane(static_cast<size_t>(width) * height, 0) {}

void MaskPlane::Update(const uint8_t* canvas, int stride, const std::vector<KvRect>& rects) {
    for (const KvRect& r : rects) {
        const int l = std::max(0, r.left), t = std::max(0, r.top);
        const int w = std::min(m_w, r.right) - l, h = std::min(m_h, r.bottom) - t;
        if (w <= 0 || h <= 0) continue;
        const bool whole = w == m_w && h == m_h;
        // Bands are kept from the second whole-canvas rectangle on: the first frame of a rectangle
        // list alone would pay for a copy of the canvas that nothing reads.
        const bool keep = whole && (!m_kept.empty() || m_wholeSeen++ > 0);
        if (keep && m_kept.empty()) {
            m_kept.resize(static_cast<size_t>(m_w) * 3 * m_h);
            m_bandKept.assign(static_cast<size_t>((m_h + kBandRows - 1) / kBandRows), 0);
        }
        for (int top = t; top < t + h; top += kBandRows) {
            const int rows = std::min(kBandRows, t + h - top);
            if (keep && BandKept(canvas, stride, top / kBandRows)) continue;
            // Canvas and plane row of the band's bottom row: both are bottom-up.
            const size_t bottom = static_cast<size_t>(m_h - top - rows);
            Band(canvas + bottom * stride + static_cast<size_t>(l) * 3, stride, w, rows,
                 &m_plane[bottom * m_w + static_cast<size_t>(l)]);
            if (keep) KeepBand(canvas, stride, top / kBandRows);
        }
        // Another rectangle's blocks lie elsewhere: the bands it crosses are made again next time.
        if (!whole && !m_bandKept.empty())
            std::fill(m_bandKept.begin() + t / kBandRows, m_bandKept.begin() + (t + h - 1) / kBandRows + 1, 0);
    }
}

bool MaskPlane::BandKept(const uint8_t* canvas, int stride, int b) const {
    if (!m_bandKept[static_cast<size_t>(b)]) return false;
    const size_t bytes = static_cast<size_t>(m_w) * 3;
    for (int y = b * kBandRows; y < std::min(m_h, (b + 1) * kBandRows); ++y)
        if (std::memcmp(&m_kept[static_cast<size_t>(y) * bytes], canvas + static_cast<size_t>(m_h - 1 - y) * stride, bytes) != 0)
            return false;
    return true;
}

void MaskPlane::KeepBand(const uint8_t* canvas, int stride, int b) {
    const size_t bytes = static_cast<size_t>(m_w) * 3;
    for (int y = b * kBandRows; y < std::min(m_h, (b + 1) * kBandRows); ++y)
        std::memcpy(&m_kept[static_cast<size_t>(y) * bytes], canvas + static_cast<size_t>(m_h - 1 - y) * stride, bytes);
    m_bandKept[static_cast<size_t>(b)] = 1;
}

namespace {
void WidenRowPortable(const uint8_t* s, int w, uint8_t* d) {
    // Two pixels from an 8-byte load (little-endian, as every target).
    const auto pair = [](const uint8_t* s, uint8_t* d) {
        uint64_t v;
        std::memcpy(&v, s, 8);
        v = (v & 0xFFFFFFu) | ((v << 8) & 0xFFFFFF00000000u);
        std::memcpy(d, &v, 8);
    };
    int i = 0;
    // Loads stay inside the row's 3 * w bytes: four pixels a step, then two.
    for (; i + 5 <= w; i += 4, s += 12, d += 16) {
        pair(s, d);
        pair(s + 6, d + 8);
    }
    for (; i + 3 <= w; i += 2, s += 6, d += 8) pair(s, d);
    for (; i < w; ++i, s += 3, d += 4) {
        const uint32_t v = s[0] | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16;
        std::memcpy(d, &v, 4);
    }
}

#if defined(__i386__) || defined(__x86_64__)
// Four pixels from one 16-byte load and a byte shuffle; the last few by the portable routine, so
// that no load reads past the row.
__attribute__((target("ssse3"))) inline void WidenFour(const uint8_t* s, uint8_t* d) {
    const auto z = static_cast<char>(0x80);  // clears the byte
    const __m128i spread = _mm_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), spread));
}

__attribute__((target("ssse3"))) void WidenRowSsse3(const uint8_t* s, int w, uint8_t* d) {
    int i = 0;
    for (; i + 18 <= w; i += 16, s += 48, d += 64)
        for (int k = 0; k < 4; ++k) WidenFour(s + 12 * k, d + 16 * k);
    for (; i + 6 <= w; i += 4, s += 12, d += 16) WidenFour(s, d);
    WidenRowPortable(s, w - i, d);
}

const WidenRowFn kWideners[] = {WidenRowPortable, WidenRowSsse3};
const int kWidenerCount = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3")) ? 2 : 1;
#else
const WidenRowFn kWideners[] = {WidenRowPortable};
const int kWidenerCount = 1;
#endif
const WidenRowFn kWiden = kWideners[kWidenerCount - 1];
}  // namespace

const WidenRowFn* WidenRowKernels(int* n) {
    *n = kWidenerCount;
    return kWideners;
}

void MaskPlane::Band(const uint8_t* bgr, int stride, int w, int h, uint8_t* plane) {
    // The band as 32-bit pixels (BGR and a zero byte), bottom row first, as the mask routine takes
    // them. Every byte is written: no clearing beforehand.
    m_pixels.resize(static_cast<size_t>(w) * h * 4);
    for (int j = 0; j < h; ++j)  // j: bottom-up row of the band
        kWiden(bgr + static_cast<size_t>(j) * stride, w, &m_pixels[static_cast<size_t>(j) * w * 4]);
    // The mask goes straight into the plane, whose rows are the plane's width apart.
    halvik::ComputeLosslessMask(m_pixels.data(), w, h, plane, m_w);
}
