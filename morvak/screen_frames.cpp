/*
 * Paints reproducible pictures of a desktop window into a 24-bit bottom-up buffer. MakeScreenFrame
 * derives a made-up font from the seed, has DrawWindow paint the window that the four kinds share,
 * then paints the kind's own content over it. Later painting overwrites earlier, so backgrounds
 * must come before the text on them. Random choices come from generators started from the caller's
 * seed, mostly plus a small offset, so one draw more or fewer changes what follows it in that
 * generator.
 */
#include "morvak/screen_frames.h"

#include <algorithm>
#include <cmath>

namespace morvak {
namespace {

struct Rgb {
    uint8_t r, g, b;
};

// A 32-bit xorshift generator. State 0 would repeat for ever, so the added constant moves seed 0
// away from it. The odd multiplier gives different seeds different states, which matters as
// callers use neighbouring seeds.
class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 0x9e3779b9u) {}
    uint32_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // Gives 0 to n - 1; n must be above 0.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

private:
    uint32_t s_;
};

constexpr int kGlyphW = 8;
constexpr int kGlyphH = 14;
constexpr int kGlyphs = 64;
constexpr int kSub = 3;  // sub-pixel samples per pixel: one per colour channel

// A glyph set shaped like a hinted screen font: mostly vertical stems and horizontal bars on
// the pixel grid, some diagonals, anti-aliased with sub-pixel (per channel) coverage.
struct GlyphSet {
    // Coverage from 0 to 255 by glyph, row from the top, and sub-pixel: 24 samples a row, three
    // neighbours to a pixel.
    uint8_t alpha[kGlyphs][kGlyphH][kGlyphW * kSub];

    explicit GlyphSet(uint32_t seed) {
        Rng rng(seed);
        for (auto& g : alpha) {
            float seg[4][4];  // x0, y0, x1, y1 of each stroke, in pixels
            const int n = 2 + rng.Below(3);
            for (int s = 0; s < n; ++s) {
                const int type = rng.Below(20);
                float* p = seg[s];
                if (type < 10) {  // stem from ascender or x-height down to baseline or descender
                    // The thirds shift a stem by whole sub-pixels, so its edges differ between
                    // colour channels. The .5 in y aims at the middle of a pixel row.
                    const float x = 1.5f + rng.Below(6) + rng.Below(3) / 3.f;
                    p[0] = p[2] = x, p[1] = rng.Below(2) ? 2.5f : 5.5f, p[3] = rng.Below(6) ? 10.5f : 12.5f;
                } else if (type < 16) {  // bar
                    const float y = static_cast<float>(2 + rng.Below(4) * 3) + 0.5f;
                    p[1] = p[3] = y, p[0] = 1.5f + rng.Below(3), p[2] = 4.5f + rng.Below(3);
                } else {  // diagonal
                    p[0] = 1.5f + rng.Below(6), p[2] = 1.5f + rng.Below(6);
                    p[1] = 2.5f + rng.Below(4), p[3] = 8.5f + rng.Below(3);
                }
            }
            for (int y = 0; y < kGlyphH; ++y)
                for (int x = 0; x < kGlyphW * kSub; ++x) {
                    const float px = (x + 0.5f) / kSub, py = y + 0.5f;
                    float cover = 0;
                    for (int s = 0; s < n; ++s) {
                        const float ax = seg[s][0], ay = seg[s][1], dx = seg[s][2] - ax, dy = seg[s][3] - ay;
                        const float len2 = dx * dx + dy * dy + 1e-6f;
                        const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.f, 1.f);
                        const float d = std::hypot(px - ax - t * dx, py - ay - t * dy);
                        // d is the distance to the nearest point of the stroke, as t is held to
                        // its ends. Coverage is full up to 0.1 pixel and gone at 1.1; d = 0.6
                        // gives 0.5, stored as 127. The maximum keeps crossing strokes from adding
                        // up.
                        cover = std::max(cover, std::clamp(1.1f - d, 0.f, 1.f));
                    }
                    g[y][x] = static_cast<uint8_t>(cover * 255.f);
                }
        }
    }
};

class Canvas {
public:
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 and gets 16, width 1920 needs
    // 5760 and keeps it. The buffer starts black.
    Canvas(uint32_t w, uint32_t h) : w_(w), h_(h), stride_((w * 3 + 3) & ~3u), bytes_(size_t(stride_) * h) {}

    // (x, y) counts from the top-left as the screen shows it; rows are stored bottom-up.
    uint8_t* At(int x, int y) { return &bytes_[size_t(h_ - 1 - y) * stride_ + size_t(x) * 3]; }

    // Clips to the canvas, because Put does not check. A box at x0 = -3 with w = 10 paints columns
    // 0 to 6; a zero or negative size paints nothing.
    void Fill(int x0, int y0, int w, int h, Rgb c) {
        const int x1 = std::min<int>(x0 + w, w_), y1 = std::min<int>(y0 + h, h_);
        for (int y = std::max(y0, 0); y < y1; ++y)
            for (int x = std::max(x0, 0); x < x1; ++x) Put(x, y, c);
    }
    void Frame(int x0, int y0, int w, int h, Rgb c) {
        Fill(x0, y0, w, 1, c), Fill(x0, y0 + h - 1, w, 1, c);
        Fill(x0, y0, 1, h, c), Fill(x0 + w - 1, y0, 1, h, c);
    }
    // Vertical gradient: every row one colour, as title bars and buttons draw it.
    void Gradient(int x0, int y0, int w, int h, Rgb top, Rgb bottom) {
        for (int i = 0; i < h; ++i) {
            // The first row gets a and the last b; the max covers a single row, where h - 1 is 0.
            // From 70 to 30 over 28 rows, row 13 gets 70 - 19 = 51.
            auto mix = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (b - a) * i / std::max(h - 1, 1)); };
            Fill(x0, y0 + i, w, 1, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)});
        }
    }
    // Smooth picture content with sensor-like noise.
    void Photo(int x0, int y0, int w, int h, uint32_t seed) {
        Rng rng(seed);
        const float fx = 0.004f + rng.Below(10) * 0.001f, fy = 0.006f + rng.Below(10) * 0.001f;
        for (int y = std::max(y0, 0); y < std::min<int>(y0 + h, h_); ++y)
            for (int x = std::max(x0, 0); x < std::min<int>(x0 + w, w_); ++x) {
                const float u = x - x0, v = y - y0;
                const float base = 110 + 60 * std::sin(u * fx + 1.3f * std::cos(v * fy)) + 30 * std::cos((u + v) * 0.011f);
                uint8_t* p = At(x, y);
                for (int c = 0; c < 3; ++c) {
                    const float tint = c == 0 ? -20.f : c == 1 ? 5.f : 25.f;
                    // c runs in stored order: blue, green, red. Base lies within 20 to 200, tint
                    // adds up to 25 either way and noise up to 4, so the sum can fall to about -9,
                    // which the clamp stops before the cast.
                    p[c] = static_cast<uint8_t>(std::clamp(base + tint * std::sin(v * 0.02f + c) + rng.Below(9) - 4, 0.f, 255.f));
                }
            }
    }
    // Lines of words in a glyph set, wrapped inside the box, starting at the box's top-left.
    void Text(const GlyphSet& font, int x0, int y0, int w, int h, Rgb fg, Rgb bg, uint32_t seed, int lineH = 18) {
        Rng rng(seed);
        for (int y = y0; y + kGlyphH <= y0 + h; y += lineH) {
            int x = x0;
            const int lineEnd = x0 + w - kGlyphW * (rng.Below(12));
            while (true) {
                const int word = 2 + rng.Below(8);
                if (x + word * kGlyphW > lineEnd) break;
                for (int i = 0; i < word; ++i, x += kGlyphW) Glyph(font, rng.Below(kGlyphs), x, y, fg, bg);
                // The gap is skipped, not painted, so whatever already lies there shows between
                // the words, while glyph cells are filled with bg.
                x += kGlyphW;
            }
        }
    }
    ScreenFrame Take() { return ScreenFrame{w_, h_, stride_, std::move(bytes_)}; }

private:
    void Put(int x, int y, Rgb c) {
        uint8_t* p = At(x, y);
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
    void Glyph(const GlyphSet& font, int index, int x0, int y0, Rgb fg, Rgb bg) {
        for (int y = 0; y < kGlyphH; ++y)
            for (int x = 0; x < kGlyphW; ++x) {
                if (x0 + x < 0 || y0 + y < 0 || x0 + x >= int(w_) || y0 + y >= int(h_)) continue;
                const uint8_t* a = &font.alpha[index][y][x * kSub];
                // Coverage 0 gives exactly b and 255 exactly f; f = 24, b = 255, al = 127 gives
                // 139.
                auto mix = [](uint8_t f, uint8_t b, uint8_t al) { return static_cast<uint8_t>((f * al + b * (255 - al)) / 255); };
                uint8_t* p = At(x0 + x, y0 + y);
                p[0] = mix(fg.b, bg.b, a[2]), p[1] = mix(fg.g, bg.g, a[1]), p[2] = mix(fg.r, bg.r, a[0]);
            }
    }

    // bytes_ is sized from stride_, so stride_ must stay declared before it: members are
    // initialised in this order.
    uint32_t w_, h_, stride_;
    std::vector<uint8_t> bytes_;
};

const Rgb kWhite{255, 255, 255}, kInk{24, 24, 32}, kPanel{240, 240, 240}, kBorder{160, 160, 168},
    kDesk{58, 110, 165}, kAccent{0, 102, 204};

// A window: title bar, menu, toolbar, side list, content area and status bar.
void DrawWindow(Canvas& c, const GlyphSet& font, int w, int h, uint32_t seed) {
    c.Fill(0, 0, w, h, kDesk);
    const int x0 = w / 40, y0 = h / 40, ww = w - 2 * x0, wh = h - 2 * y0;
    c.Fill(x0, y0, ww, wh, kPanel);
    c.Frame(x0, y0, ww, wh, kBorder);
    c.Gradient(x0 + 1, y0 + 1, ww - 2, 28, {70, 130, 200}, {30, 80, 150});
    c.Text(font, x0 + 10, y0 + 8, ww / 3, 16, kWhite, {50, 105, 175}, seed + 1);
    c.Text(font, x0 + 8, y0 + 34, ww - 16, 16, kInk, kPanel, seed + 2);
    for (int i = 0; i < 12; ++i) {
        const int bx = x0 + 8 + i * 36;
        c.Gradient(bx, y0 + 56, 32, 28, {250, 250, 250}, {220, 220, 226});
        c.Frame(bx, y0 + 56, 32, 28, kBorder);
    }
    const int listW = ww / 5, top = y0 + 92, bottom = y0 + wh - 26;
    c.Fill(x0 + 8, top, listW, bottom - top, kWhite);
    c.Frame(x0 + 8, top, listW, bottom - top, kBorder);
    // Marks the fourth list row and is painted before the text, whose fourth line at top + 58 to
    // top + 71 falls inside the bar's top + 55 to top + 72.
    c.Fill(x0 + 9, top + 1 + 18 * 3, listW - 2, 18, kAccent);
    c.Text(font, x0 + 14, top + 4, listW - 12, bottom - top - 8, kInk, kWhite, seed + 3);
    c.Fill(x0 + 16 + listW, top, ww - listW - 24, bottom - top, kWhite);
    c.Frame(x0 + 16 + listW, top, ww - listW - 24, bottom - top, kBorder);
    c.Text(font, x0 + 16, bottom + 6, ww / 2, 16, kInk, kPanel, seed + 4);
}

}  // namespace

const char* FrameKindName(FrameKind kind) {
    switch (kind) {
        case FrameKind::FlatUi: return "flat UI";
        case FrameKind::Text: return "text";
        case FrameKind::Photo: return "photo area";
        case FrameKind::Scrolled: return "scrolled page";
    }
    return "?";
}

ScreenFrame MakeScreenFrame(FrameKind kind, uint32_t width, uint32_t height, uint32_t seed) {
    const GlyphSet font(seed);
    Canvas c(width, height);
    const int w = int(width), h = int(height);
    // The content box of DrawWindow less a margin, worked out again from the same fractions, so a
    // layout change there must be repeated here. At 1920x1080 the area spans x 456 to 1856 and y
    // 127 to 1023, inside a box of 428 to 1864 and 119 to 1027.
    const int cx = w / 40 + w / 5 + 24, cy = h / 40 + 100, cw = w - 2 * (w / 40) - w / 5 - 40,
              ch = h - 2 * (h / 40) - 130;
    switch (kind) {
        case FrameKind::FlatUi:
            DrawWindow(c, font, w, h, seed);
            c.Text(font, cx, cy, cw / 2, ch / 4, kInk, kWhite, seed + 5);
            break;
        case FrameKind::Text:
            DrawWindow(c, font, w, h, seed);
            c.Text(font, cx, cy, cw, ch, kInk, kWhite, seed + 6);
            break;
        case FrameKind::Photo:
            DrawWindow(c, font, w, h, seed);
            c.Photo(cx, cy, cw * 2 / 3, ch * 2 / 3, seed + 7);
            c.Text(font, cx, cy + ch * 2 / 3 + 8, cw, ch / 3 - 8, kInk, kWhite, seed + 8);
            break;
        case FrameKind::Scrolled:
            // A page moved up by part of a line: text, a picture and boxes cut at the top edge.
            DrawWindow(c, font, w, h, seed);
            // Same seed as the Text kind, so the words repeat, but lines are 20 rows apart and
            // start 11 rows higher.
            c.Text(font, cx, cy - 11, cw, ch / 2, kInk, kWhite, seed + 6, 20);
            c.Photo(cx + cw / 8, cy + ch / 2, cw / 3, ch / 4, seed + 9);
            c.Fill(cx + cw / 2, cy + ch / 2, cw / 3, ch / 4, {230, 240, 250});
            c.Text(font, cx + cw / 2 + 8, cy + ch / 2 + 8, cw / 3 - 16, ch / 4 - 16, kAccent, {230, 240, 250}, seed + 10);
            c.Text(font, cx, cy + ch * 3 / 4 + 10, cw, ch / 4 - 10, kInk, kWhite, seed + 11, 20);
            break;
    }
    return c.Take();
}

}  // namespace morvak
