// A BGR picture with a text-area plane, the drawing surface of the corpus generator.
#pragma once
#include <cstdint>
#include <vector>

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool Empty() const { return right <= left || bottom <= top; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

Rect Intersect(const Rect& a, const Rect& b);
Rect Inflate(const Rect& r, int by);

struct Color {
    uint8_t b = 0, g = 0, r = 0;
};
constexpr Color Rgb(int r, int g, int b) { return Color{uint8_t(b), uint8_t(g), uint8_t(r)}; }
Color Mix(Color a, Color b, float t);  // a + (b - a) * t, rounded

class Canvas {
public:
    Canvas(int width, int height);
    int Width() const { return w_; }
    int Height() const { return h_; }
    const std::vector<uint8_t>& Pixels() const { return bgr_; }  // top-down rows, 3 bytes a pixel
    const std::vector<uint8_t>& TextPlane() const { return text_; }  // 1 where text is drawn

    // Every drawing call stays inside the clip rectangle (the whole picture by default).
    void SetClip(const Rect& r);
    void ResetClip();
    const Rect& Clip() const { return clip_; }

    Color Get(int x, int y) const;
    void Put(int x, int y, Color c);            // clipped; clears the text mark of the pixel
    void Blend(int x, int y, Color c, float a); // clipped; a in 0..1
    void Fill(const Rect& r, Color c);          // clears the text marks it covers
    void VerticalGradient(const Rect& r, Color top, Color bottom);
    void MarkText(const Rect& r);               // marks a box that holds text

private:
    int w_, h_;
    Rect clip_;
    std::vector<uint8_t> bgr_;
    std::vector<uint8_t> text_;
};
