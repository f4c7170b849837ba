#include "mask_plane.h"

#include <algorithm>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "mask.h"

namespace {
// The mask routine's blocks: 16 x 16 pixels, laid from the rectangle's top-left corner.
constexpr int kBlock = 16;
// A rectangle cut into bands of a block's rows from its top gets the same blocks, and a band's
// pixels stay in the cache between their conversion and the mask routine's pass over them.
constexpr int kBandRows = kBlock;
}  // namespace

MaskPlane::MaskPlane(int width, int height)
    : m_w(width), m_h(height), m_plane(static_cast<size_t>(width) * height, 0) {}

void MaskPlane::Update(const uint8_t* canvas, int stride, const std::vector<KvRect>& rects) {
    const auto whole = [this](const KvRect& r) {
        return r.left <= 0 && r.top <= 0 && r.right >= m_w && r.bottom >= m_h;
    };
    if (rects.size() == 1 && whole(rects[0])) {
        UpdateWhole(canvas, stride);
        return;
    }
    // Other rectangles lay their blocks from their own corners: the plane no longer holds the
    // whole canvas's blocks.
    m_kept.clear();
    m_wholeRun = 0;
    for (const KvRect& r : rects) {
        const int l = std::max(0, r.left), t = std::max(0, r.top);
        const int w = std::min(m_w, r.right) - l, h = std::min(m_h, r.bottom) - t;
        if (w <= 0 || h <= 0) continue;
        for (int top = t; top < t + h; top += kBandRows) {
            const int rows = std::min(kBandRows, t + h - top);
            // Canvas and plane row of the band's bottom row: both are bottom-up.
            const size_t bottom = static_cast<size_t>(m_h - top - rows);
            Band(canvas + bottom * stride + static_cast<size_t>(l) * 3, stride, w, rows,
                 &m_plane[bottom * m_w + static_cast<size_t>(l)]);
        }
    }
}

void MaskPlane::UpdateWhole(const uint8_t* canvas, int stride) {
    const bool known = !m_kept.empty() && m_keptStride == stride;
    // The canvas is kept from the second whole list in a row on: a rectangle file whose first
    // frame alone is whole would pay for a copy that nothing reads.
    const bool keep = known || m_wholeRun++ > 0;
    if (keep && !known) {
        m_kept.assign(static_cast<size_t>(stride) * m_h, 0);
        m_keptStride = stride;
    }
    for (int top = 0; top < m_h; top += kBandRows) {
        const int rows = std::min(kBandRows, m_h - top);
        const size_t bottom = static_cast<size_t>(m_h - top - rows);
        const uint8_t* band = canvas + bottom * stride;
        uint8_t* kept = keep ? &m_kept[bottom * stride] : nullptr;
        // Mostly a band is unchanged: its rows in one comparison each, before block by block.
        if (known && Kept(band, kept, stride, 0, m_w, rows)) continue;
        // Runs of changed blocks go through the routine together; their blocks start at a block
        // column, so they are the whole canvas's blocks.
        const auto changed = [&](int x) {
            return !known || !Kept(band, kept, stride, x, std::min(kBlock, m_w - x), rows);
        };
        for (int x = 0; x < m_w;) {
            if (!changed(x)) {
                x += kBlock;
                continue;
            }
            int end = x + kBlock;
            while (end < m_w && changed(end)) end += kBlock;
            end = std::min(end, m_w);
            const size_t at = static_cast<size_t>(x) * 3;
            Band(band + at, stride, end - x, rows, &m_plane[bottom * m_w + static_cast<size_t>(x)]);
            for (int j = 0; keep && j < rows; ++j)
                std::memcpy(kept + static_cast<size_t>(j) * stride + at, band + static_cast<size_t>(j) * stride + at,
                            static_cast<size_t>(end - x) * 3);
            x = end;
        }
    }
}

bool MaskPlane::Kept(const uint8_t* band, const uint8_t* kept, int stride, int x, int w, int rows) {
    const size_t at = static_cast<size_t>(x) * 3, bytes = static_cast<size_t>(w) * 3;
    for (int j = 0; j < rows; ++j)
        if (std::memcmp(band + static_cast<size_t>(j) * stride + at, kept + static_cast<size_t>(j) * stride + at,
                        bytes) != 0)
            return false;
    return true;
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
