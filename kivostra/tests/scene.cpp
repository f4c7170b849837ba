/*
 * Draws repeatable test pictures and reports which rectangles changed. Each call to Next() draws
 * over the pixels left by the call before; the drawing helpers write into the one frame buffer and
 * record their boxes through Mark, and the rectangle style then turns those boxes into the list
 * handed out. All random pixels come from one generator state, so the order of the drawing calls
 * is part of the result, and adding a draw changes everything random after it. The two free
 * functions repack pixels and rectangles into the layouts the encoder receives.
 */
#include "scene.h"

#include <algorithm>
#include <cstring>

namespace kvtest {

Scene::Scene(int width, int height, Content content, RectStyle style, uint32_t seed)
    : m_w(width), m_h(height), m_content(content), m_style(style), m_seed(seed * 2654435761u + 1) {
    m_frame.bgr.assign(static_cast<size_t>(width) * height * 3, 0);
}

// The low bits of a power-of-two congruential generator repeat quickly, so the lowest eight are
// dropped. That leaves 24 usable bits per call.
uint32_t Scene::Rand() {
    m_seed = m_seed * 1664525u + 1013904223u;
    return m_seed >> 8;
}

// Right and bottom are exclusive. Boxes are clipped to the picture and dropped when nothing is
// left: in a picture 100 wide, a box from 95 to 115 is recorded as 95 to 100.
void Scene::Mark(int l, int t, int r, int b) {
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, m_w);
    b = std::min(b, m_h);
    if (l < r && t < b) m_drawn.push_back(KvRect{l, t, r, b});
}

void Scene::Fill(int x, int y, int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    for (int j = std::max(0, y); j < std::min(m_h, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(m_w, x + w); ++i) {
            uint8_t* p = &m_frame.bgr[(static_cast<size_t>(j) * m_w + i) * 3];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    Mark(x, y, x + w, y + h);
}

// A 5x7 pseudo-letter, dark on the light background.
void Scene::Glyph(int x, int y) {
    // One draw serves all 35 dots, so the pattern wraps after 24 bits: the dot at row 4, column 4
    // reuses bit 0. Drawing before any clipping keeps the random sequence the same for letters
    // partly outside the picture.
    const uint32_t bits = Rand();
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 5; ++i) {
            if (!((bits >> ((j * 5 + i) % 24)) & 1)) continue;
            const int px = x + i, py = y + j;
            if (px < 0 || py < 0 || px >= m_w || py >= m_h) continue;
            uint8_t* p = &m_frame.bgr[(static_cast<size_t>(py) * m_w + px) * 3];
            p[0] = 30;
            p[1] = 20;
            p[2] = 10;
        }
    Mark(x, y, x + 5, y + 7);
}

void Scene::DrawBackground(int shift) {
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            uint8_t* p = &m_frame.bgr[(static_cast<size_t>(y) * m_w + x) * 3];
            p[0] = static_cast<uint8_t>(200 + ((x + shift) * 3 + y) % 40);
            p[1] = static_cast<uint8_t>(210 + (y * 2 + shift) % 30);
            p[2] = static_cast<uint8_t>(220 + (x + y + shift) % 25);
        }
    Mark(0, 0, m_w, m_h);
}

// A page of pseudo-letters in the box (x0, y0, w, h), scrolled by `scroll` rows: each 6x9 cell
// holds a letter fixed by its place on the page.
void Scene::DrawPage(int x0, int y0, int w, int h, int scroll) {
    for (int y = 0; y < h; ++y) {
        const int docY = y + scroll;
        for (int x = 0; x < w; ++x) {
            const uint32_t cell = static_cast<uint32_t>(docY / 9) * 7919u + static_cast<uint32_t>(x / 6) * 104729u;
            const uint32_t bits = (cell * 2654435761u) >> 7;
            const int cx = x % 6, cy = docY % 9;
            const bool ink = cx < 5 && cy < 7 && ((bits >> ((cy * 5 + cx) % 24)) & 1);
            // Only the right and bottom edges are checked here, so x0 and y0 must not be negative.
            if (x0 + x >= m_w || y0 + y >= m_h) continue;
            uint8_t* p = &m_frame.bgr[(static_cast<size_t>(y0 + y) * m_w + x0 + x) * 3];
            p[0] = ink ? 20 : static_cast<uint8_t>(235 - (docY / 3) % 20);
            p[1] = ink ? 20 : 240;
            p[2] = ink ? 20 : 245;
        }
    }
    Mark(x0, y0, x0 + w, y0 + h);
}

// Shading over the box with fine grain, as a photo's: costly to code at any QP that keeps it.
void Scene::DrawPhoto(int x0, int y0, int w, int h) {
    for (int y = y0; y < std::min(m_h, y0 + h); ++y)
        for (int x = x0; x < std::min(m_w, x0 + w); ++x) {
            uint8_t* p = &m_frame.bgr[(static_cast<size_t>(y) * m_w + x) * 3];
            // The shade reaches at most 39 + 29 = 68, so samples stay between 90 - 16 = 74 and 90
            // + 68 + 40 + 16 = 214 and the grain never wraps a byte.
            const int shade = 40 * (x - x0) / std::max(1, w) + 30 * (y - y0) / std::max(1, h);
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>(90 + shade + k * 20 + static_cast<int>(Rand() % 33) - 16);
        }
    Mark(x0, y0, x0 + w, y0 + h);
}

const Frame& Scene::Next() {
    // A content that draws nothing this time leaves the list empty and the old pixels in place,
    // which is how an unchanged frame is expressed.
    m_drawn.clear();
    const int i = m_index++;
    switch (m_content) {
    case Content::Noise:
    case Content::StillNoise:
        if (m_content == Content::StillNoise && i > 0) break;
        for (uint8_t& v : m_frame.bgr) v = static_cast<uint8_t>(Rand());
        Mark(0, 0, m_w, m_h);
        break;
    case Content::Pause:
        if (i == 0) DrawBackground(0);
        // Frames 0 to 7 get new noise. The bottom quarter keeps the background painted in frame 0.
        if (i >= 8) break;
        for (int y = 0; y < m_h * 3 / 4; ++y)
            for (int x = 0; x < m_w * 3; ++x) m_frame.bgr[static_cast<size_t>(y) * m_w * 3 + x] = static_cast<uint8_t>(Rand());
        Mark(0, 0, m_w, m_h * 3 / 4);
        break;
    case Content::Redrawn:  // soft gradients, as a photo's sky or wall
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                uint8_t* p = &m_frame.bgr[(static_cast<size_t>(y) * m_w + x) * 3];
                const int base[3] = {100 + x * 40 / m_w, 120 + y * 40 / m_h, 140 + (x + y) * 20 / (m_w + m_h)};
                for (int k = 0; k < 3; ++k) {
                    const uint32_t r = Rand() >> 16;
                    // The two random bits give +1 for r ending in 01, -1 for 10, and 0 for 00 and
                    // 11, so a sample stays within one of its base.
                    p[k] = static_cast<uint8_t>(base[k] + static_cast<int>(r & 1) - static_cast<int>(r >> 1 & 1));
                }
            }
        Mark(0, 0, m_w, m_h);
        break;
    case Content::PagePhoto:
        if (i > 0) break;
        DrawBackground(0);
        DrawPage(0, m_h / 4, m_w / 2, m_h - m_h / 4, 0);
        DrawPhoto(m_w / 2, m_h / 4, m_w - m_w / 2, m_h - m_h / 4);
        break;
    case Content::Full:
        DrawBackground(i * 5);
        // The first text row starts at 2, -1, -4 and then 2 again, so the lines climb three rows
        // per frame; Glyph clips what lies above the picture.
        for (int y = 2 - (i * 3) % 9; y < m_h; y += 9)
            for (int x = 2; x + 5 < m_w; x += 6) Glyph(x, y);
        break;
    case Content::Scroll:
        DrawPage(0, 0, m_w, m_h, 37 * i);
        break;
    case Content::Drag: {
        const int ww = m_w / 2, wh = m_h / 2;
        DrawBackground(0);
        if (i > 0) m_drawn.clear();  // the background stands still: only the window's places changed
        // The old place is recomputed from i - 1, so this formula must stay in step with the one
        // for the new place. With 50 columns of travel, x goes 0, 29, 8. In frame 0 the values may
        // be negative and are not used.
        const int ox = (29 * (i - 1)) % std::max(1, m_w - ww), oy = (13 * (i - 1)) % std::max(1, m_h - wh);
        const int nx = (29 * i) % std::max(1, m_w - ww), ny = (13 * i) % std::max(1, m_h - wh);
        if (i > 0) Mark(ox, oy, ox + ww, oy + wh);
        DrawPage(nx, ny, ww, wh, 0);
        break;
    }
    case Content::Static:
    case Content::Ui:
        if (i == 0) {
            DrawBackground(0);
            Fill(m_boxX, m_boxY, 20, 14, 40, 120, 200);
            break;
        }
        if (m_content == Content::Static) break;
        for (int k = 0; k < 3; ++k) {  // typing
            Glyph(m_cursorX, m_cursorY);
            m_cursorX += 6;
            if (m_cursorX + 5 > m_w) {
                m_cursorX = 2;
                m_cursorY = m_cursorY + 9 > m_h - 7 ? 2 : m_cursorY + 9;
            }
        }
        // Window drag: repaint the old place, draw at the new one.
        Fill(m_boxX, m_boxY, 20, 14, 215, 225, 235);
        m_boxX = (m_boxX + 7) % std::max(1, m_w);
        m_boxY = (m_boxY + 3) % std::max(1, m_h);
        Fill(m_boxX, m_boxY, 20, 14, static_cast<uint8_t>(40 + i * 9), 120, 200);
        // A blinking box in the bottom-right corner, touching both edges.
        if (i % 2) Fill(m_w - 6, m_h - 6, 6, 6, 0, 0, 255);
        else Fill(m_w - 6, m_h - 6, 6, 6, 255, 255, 255);
        break;
    }
    m_frame.rects.clear();
    for (const KvRect& r : m_drawn) {
        switch (m_style) {
        case RectStyle::Exact: m_frame.rects.push_back(r); break;
        case RectStyle::Full: break;
        case RectStyle::ManySmall:
            // Tiles at the right and bottom are cut short: a 20x14 box gives 5 by 4 tiles, the
            // last row two high.
            for (int y = r.top; y < r.bottom; y += 4)
                for (int x = r.left; x < r.right; x += 4)
                    m_frame.rects.push_back(KvRect{x, y, std::min(x + 4, r.right), std::min(y + 4, r.bottom)});
            break;
        case RectStyle::Overlapping:
            m_frame.rects.push_back(r);
            // Left unclipped on purpose of the style, so coordinates can be negative or exceed the
            // picture.
            m_frame.rects.push_back(KvRect{r.left - 5, r.top - 5, r.right + 5, r.bottom + 5});
            break;
        }
    }
    // Applies even when nothing was drawn, so this style reports the whole picture for still
    // frames too.
    if (m_style == RectStyle::Full) m_frame.rects.assign(1, KvRect{0, 0, m_w, m_h});
    return m_frame;
}

std::vector<uint8_t> BottomUpCanvas(const std::vector<uint8_t>& topDown, int width, int height) {
    // Rows round up to whole 32-bit words: width 5 needs 15 bytes and gets 16, the spare byte
    // staying zero.
    const size_t stride = static_cast<size_t>((width * 24 + 31) / 32) * 4;
    std::vector<uint8_t> c(stride * height, 0);
    for (int y = 0; y < height; ++y)
        std::memcpy(&c[(height - 1 - y) * stride], &topDown[static_cast<size_t>(y) * width * 3], static_cast<size_t>(width) * 3);
    return c;
}

Region MakeRegion(const std::vector<KvRect>& rects, int width, int height) {
    std::vector<KvRect> list = rects;
    if (list.empty()) list.push_back(KvRect{0, 0, 0, 0});
    Region r;
    r.bytes.resize(sizeof(KvRegionHeader) + list.size() * sizeof(KvRect));
    // Count and size come from the padded list, so an empty input is announced as one rectangle.
    // The bounds are the whole picture, not the union of the rectangles.
    KvRegionHeader h{32, 1, static_cast<uint32_t>(list.size()), static_cast<uint32_t>(list.size() * sizeof(KvRect)),
                     KvRect{0, 0, width, height}};
    std::memcpy(r.bytes.data(), &h, sizeof h);
    std::memcpy(r.bytes.data() + sizeof h, list.data(), list.size() * sizeof(KvRect));
    return r;
}

}  // namespace kvtest
