/*
 * Draws into a BGR picture and keeps a parallel plane of text marks, both addressed row by row
 * from the top. Fills and gradients cut their rectangle to the clip and then go pixel by pixel
 * through Put, which erases the text mark, so MarkText has to follow the drawing of the box it
 * marks.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Every empty overlap becomes the all-zero rectangle, so callers never see a negative width or
// height.
Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.Empty()) return Rect{};
    return r;
}

Rect Inflate(const Rect& r, int by) { return Rect{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

static uint8_t Lerp8(uint8_t a, uint8_t b, float t) {
    float v = a + (float(b) - float(a)) * t;
    return uint8_t(std::clamp(int(std::lround(v)), 0, 255));
}

Color Mix(Color a, Color b, float t) { return Color{Lerp8(a.b, b.b, t), Lerp8(a.g, b.g, t), Lerp8(a.r, b.r, t)}; }

Canvas::Canvas(int width, int height)
    : w_(width), h_(height), clip_{0, 0, width, height}, bgr_(size_t(width) * height * 3, 0),
      text_(size_t(width) * height, 0) {}

// Cutting to the picture here is what keeps the indices in Put, Blend and MarkText in range.
void Canvas::SetClip(const Rect& r) { clip_ = Intersect(r, Rect{0, 0, w_, h_}); }
void Canvas::ResetClip() { clip_ = Rect{0, 0, w_, h_}; }

Color Canvas::Get(int x, int y) const {
    const uint8_t* p = &bgr_[(size_t(y) * w_ + x) * 3];
    return Color{p[0], p[1], p[2]};
}

void Canvas::Put(int x, int y, Color c) {
    if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
    size_t i = size_t(y) * w_ + x;
    bgr_[i * 3] = c.b;
    bgr_[i * 3 + 1] = c.g;
    bgr_[i * 3 + 2] = c.r;
    text_[i] = 0;
}

// Unlike Put, leaves the text mark as it is.
void Canvas::Blend(int x, int y, Color c, float a) {
    if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
    uint8_t* p = &bgr_[(size_t(y) * w_ + x) * 3];
    Color m = Mix(Color{p[0], p[1], p[2]}, c, a);
    p[0] = m.b;
    p[1] = m.g;
    p[2] = m.r;
}

void Canvas::Fill(const Rect& r, Color c) {
    Rect f = Intersect(r, clip_);
    for (int y = f.top; y < f.bottom; ++y)
        for (int x = f.left; x < f.right; ++x) Put(x, y, c);
}

void Canvas::VerticalGradient(const Rect& r, Color top, Color bottom) {
    Rect f = Intersect(r, clip_);
    // The shade follows the full height of r, not the clipped part, so a partial repaint matches a
    // whole one: with rows 10 to 19, row 15 gets 5/9 even if the clip starts there. The minimum of
    // 1 avoids dividing by zero for a single row.
    int h = std::max(1, r.Height() - 1);
    for (int y = f.top; y < f.bottom; ++y) {
        Color c = Mix(top, bottom, float(y - r.top) / h);
        for (int x = f.left; x < f.right; ++x) Put(x, y, c);
    }
}

void Canvas::MarkText(const Rect& r) {
    Rect f = Intersect(r, clip_);
    for (int y = f.top; y < f.bottom; ++y) std::memset(&text_[size_t(y) * w_ + f.left], 1, f.Width());
}
