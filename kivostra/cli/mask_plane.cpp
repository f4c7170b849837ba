#include "mask_plane.h"

#include <algorithm>
#include <cstring>

#include "mask.h"

MaskPlane::MaskPlane(int width, int height)
    : m_w(width), m_h(height), m_plane(static_cast<size_t>(width) * height, 0) {}

void MaskPlane::Update(const uint8_t* canvas, int stride, const std::vector<KvRect>& rects) {
    for (const KvRect& r : rects) {
        const int l = std::max(0, r.left), t = std::max(0, r.top);
        const int w = std::min(m_w, r.right) - l, h = std::min(m_h, r.bottom) - t;
        if (w <= 0 || h <= 0) continue;
        // The rectangle as 32-bit pixels, bottom row first, as the mask routine takes them.
        m_pixels.assign(static_cast<size_t>(w) * h * 4, 0);
        m_mask.resize(static_cast<size_t>(w) * h);
        for (int j = 0; j < h; ++j) {  // j: bottom-up row of the rectangle
            const uint8_t* s = canvas + static_cast<size_t>(m_h - t - h + j) * stride + static_cast<size_t>(l) * 3;
            uint8_t* d = &m_pixels[static_cast<size_t>(j) * w * 4];
            for (int i = 0; i < w; ++i) std::memcpy(d + i * 4, s + i * 3, 3);
        }
        if (!halvik::ComputeLosslessMask(m_pixels.data(), w, h, m_mask.data())) continue;
        for (int j = 0; j < h; ++j)
            std::memcpy(&m_plane[static_cast<size_t>(m_h - t - h + j) * m_w + l], &m_mask[static_cast<size_t>(j) * w],
                        static_cast<size_t>(w));
    }
}
