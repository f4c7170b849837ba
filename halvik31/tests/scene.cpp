/*
 * Paints repeatable test pictures from a seed and scores a mask against the labels kept for them.
 * PaintContent starts a fresh generator for its rectangle and hands it to one painter, which
 * writes pixels through Put in top-down coordinates. SplitScreen cuts a screen recursively, paints
 * each leaf and labels its blocks, so the block table must be sized before it runs. Agreement then
 * reads one mask value per labelled block. The order of random draws is part of the result: adding
 * or moving one changes the later choices for the same seed.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>

namespace halvik::testing {
namespace {

struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {  // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // The top 32 bits of the mixed 64-bit value are the result.
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
    // Both ends are included: Range(2, 4) takes Next() % 3, 0 to 2, and adds 2. lo must not exceed
    // hi, or the divisor can become 0.
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
    // Dividing by 2^32 keeps the result below 1.
    double Unit() { return Next() / 4294967296.0; }
};

// Channels stay fractional, and may leave 0 .. 255, until Put rounds and clamps them.
struct Rgb {
    double b, g, r;
};

// Braces fix the evaluation order, so blue, green and red are drawn in that order with any
// compiler.
Rgb RandomColour(Rng& rng, int lo, int hi) {
    return {double(rng.Range(lo, hi)), double(rng.Range(lo, hi)), double(rng.Range(lo, hi))};
}

// Rounds before clamping: 254.6 gives 255 and -3.2 gives 0, where a bare cast would truncate or
// overflow.
uint8_t Clamp8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

// Does no bounds check; callers keep x and y inside the image, usually through Clip.
void Put(Image& im, int x, int y, const Rgb& c) {
    uint8_t* p = im.At(x, y);
    p[0] = Clamp8(c.b), p[1] = Clamp8(c.g), p[2] = Clamp8(c.r), p[3] = 0;
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.b + (b.b - a.b) * t, a.g + (b.g - a.g) * t, a.r + (b.r - a.r) * t};
}

void FillRect(Image& im, int x, int y, int w, int h, const Rgb& c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) Put(im, i, j, c);
}

// A rectangle that clips drawing: content never spills out of its region.
struct Clip {
    // x1 and y1 are exclusive, so neighbouring regions share no pixel.
    int x0, y0, x1, y1;
    bool Inside(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Projects the point onto the line and limits t to the segment's ends. A segment of zero length
// keeps t = 0, which gives the distance to its single point and lets a glyph stroke shrink to a
// dot.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    double ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// One glyph-like shape of 2 to 4 strokes between points of a 3 x 4 lattice over its cell. Plain
// glyphs take the stroke colour where a pixel's centre lies within the stroke. Smooth glyphs blend
// by analytic coverage (the distance of the pixel's centre to the stroke edge), as font
// rasterisers do; with subpixel set, each channel is sampled a third of a pixel apart, giving the
// coloured fringes of subpixel text.
enum class GlyphStyle { Plain, Smooth, Subpixel };

// bg must be the colour already under the glyph, because edges are blended from it and not from
// the image.
void DrawGlyph(Image& im, const Clip& clip, int x, int y, int cw, int ch, double thick, const Rgb& fg,
               const Rgb& bg, GlyphStyle style, Rng& rng) {
    double seg[4][4];
    int n = rng.Range(2, 4);
    for (int s = 0; s < n; ++s) {
        for (int e = 0; e < 2; ++e) {
            // Lattice points fall on pixel centres at the cell's edges: with cw = 5 the columns
            // are x + 0.5, x + 2.5 and x + 4.5.
            seg[s][2 * e] = x + 0.5 + (cw - 1) * rng.Range(0, 2) / 2.0;
            seg[s][2 * e + 1] = y + 0.5 + (ch - 1) * rng.Range(0, 3) / 3.0;
        }
    }
    // Coverage falls from 1 to 0 over one pixel across the stroke edge. With thick = 1.2 it is 1
    // up to distance 0.1, 0.5 at 0.6 and 0 from 1.1, so the plain test of 0.5 means within half
    // the thickness.
    auto cover = [&](double px, double py) {
        double nearest = 1e9;
        for (int s = 0; s < n; ++s)
            nearest = std::min(nearest, SegmentDistance(px, py, seg[s][0], seg[s][1], seg[s][2], seg[s][3]));
        return std::clamp(thick / 2 + 0.5 - nearest, 0.0, 1.0);
    };
    const double fringe = style == GlyphStyle::Subpixel ? 1.0 / 3 : 0.0;
    // One extra pixel on each side catches the soft edge of strokes that run along the cell's
    // border.
    for (int j = y - 1; j <= y + ch; ++j) {
        for (int i = x - 1; i <= x + cw; ++i) {
            if (!clip.Inside(i, j)) continue;
            const double cx = i + 0.5, cy = j + 0.5;
            if (style == GlyphStyle::Plain) {
                if (cover(cx, cy) >= 0.5) Put(im, i, j, fg);
                continue;
            }
            const double cb = cover(cx + fringe, cy), cg = cover(cx, cy), cr = cover(cx - fringe, cy);
            if (cb + cg + cr == 0) continue;
            Put(im, i, j, {bg.b + (fg.b - bg.b) * cb, bg.g + (fg.g - bg.g) * cg, bg.r + (fg.r - bg.r) * cr});
        }
    }
}

// Lines of words on a flat background.
void PaintText(Image& im, const Clip& clip, bool smooth, Rng& rng) {
    // Plain text draws no random number here, so the same seed gives plain and smooth text
    // different colours and layouts.
    const GlyphStyle style = !smooth ? GlyphStyle::Plain : rng.Range(0, 1) ? GlyphStyle::Subpixel : GlyphStyle::Smooth;
    // One text in four is light on dark. The paired ranges keep each channel at least 110 levels
    // apart, so text stays legible.
    bool dark = rng.Range(0, 3) == 0;
    Rgb bg = dark ? RandomColour(rng, 0, 60) : RandomColour(rng, 200, 255);
    Rgb fg = dark ? RandomColour(rng, 180, 255) : RandomColour(rng, 0, 90);
    FillRect(im, clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0, bg);
    int lineHeight = rng.Range(13, 20);
    int glyphHeight = lineHeight * 3 / 5;
    double thick = smooth ? 0.8 + rng.Unit() * 0.8 : 1.2;
    // A line is drawn only if its full glyph height fits. Glyphs are 7 to 12 pixels high, so a
    // region under 10 rows stays plain background.
    for (int y = clip.y0 + 3; y + glyphHeight <= clip.y1; y += lineHeight) {
        int x = clip.x0 + 4;
        // The last letter may start near the right edge and run past it; the clip cuts it off.
        while (x < clip.x1 - 4) {
            int letters = rng.Range(2, 8);
            for (int l = 0; l < letters && x < clip.x1 - 4; ++l) {
                int cw = rng.Range(4, 7);
                DrawGlyph(im, clip, x, y, cw, glyphHeight, thick, fg, bg, style, rng);
                x += cw + 2;
            }
            x += rng.Range(4, 6);
        }
    }
}

// A panel with framed buttons, separator lines, icons of a few colours and short labels.
void PaintUi(Image& im, const Clip& clip, Rng& rng) {
    Rgb panel = RandomColour(rng, 190, 250);
    FillRect(im, clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0, panel);
    int w = clip.x1 - clip.x0, h = clip.y1 - clip.y0;
    // About one widget per 1500 pixels, and at least one: 320 x 240 gives 51.
    int widgets = std::max(1, w * h / 1500);
    for (int k = 0; k < widgets; ++k) {
        // Kinds 2 and 3 both draw icons, so icons come up half the time.
        int kind = rng.Range(0, 3);
        // Only the corner is sure to lie in the region, hence the clip test at each pixel below.
        // Needs w and h of at least 1.
        int x = clip.x0 + rng.Range(0, w - 1), y = clip.y0 + rng.Range(0, h - 1);
        if (kind == 0) {  // a framed button with a label
            int bw = rng.Range(40, 100), bh = rng.Range(18, 26);
            Rgb face = RandomColour(rng, 150, 240), frame = RandomColour(rng, 40, 120);
            for (int j = y; j < y + bh; ++j)
                for (int i = x; i < x + bw; ++i)
                    if (clip.Inside(i, j))
                        Put(im, i, j, (i == x || j == y || i == x + bw - 1 || j == y + bh - 1) ? frame : face);
            // Letters sit 8 pixels apart but are counted by bw / 9, which keeps the label inside
            // the frame: bw = 40 gives 4 letters, the last ending at x + 33.
            for (int l = 0; l < bw / 9; ++l)
                DrawGlyph(im, clip, x + 5 + 8 * l, y + 5, 5, bh - 10, 1.2, frame, face, GlyphStyle::Plain, rng);
        } else if (kind == 1) {  // a separator line
            Rgb line = RandomColour(rng, 60, 160);
            bool across = rng.Range(0, 1) == 0;
            int len = rng.Range(30, 300);
            for (int t = 0; t < len; ++t)
                if (clip.Inside(across ? x + t : x, across ? y : y + t)) Put(im, across ? x + t : x, across ? y : y + t, line);
        } else {  // an icon: a grid of cells in a few colours, with a disc on top
            // Size 16 or 32 gives cells of 4 or 8 pixels, so the grid is 4 x 4 either way and
            // matches pick.
            int size = rng.Range(1, 2) * 16, cell = size / 4;
            Rgb colours[4] = {RandomColour(rng, 0, 255), RandomColour(rng, 0, 255), RandomColour(rng, 0, 255),
                              RandomColour(rng, 0, 255)};
            int pick[16];
            for (int& p : pick) p = rng.Range(0, 3);
            double r = size / 3.0;
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i) {
                    if (!clip.Inside(x + i, y + j)) continue;
                    double dx = i + 0.5 - size / 2.0, dy = j + 0.5 - size / 2.0;
                    Put(im, x + i, y + j, dx * dx + dy * dy <= r * r ? colours[0] : colours[pick[(j / cell) * 4 + i / cell]]);
                }
        }
    }
}

// Depends only on its arguments, so cells that share a lattice corner get the same value there.
// Unsigned arithmetic lets the products wrap.
double Hash01(uint32_t seed, int ix, int iy) {
    uint32_t v = seed ^ (static_cast<uint32_t>(ix) * 0x8DA6B343u) ^ (static_cast<uint32_t>(iy) * 0xD8163841u);
    v ^= v >> 15, v *= 0x2C1B3C6Du, v ^= v >> 12, v *= 0x297A2D39u, v ^= v >> 15;
    return v / 4294967296.0;
}

// Smooth value noise at one scale, 0 .. 1.
double ValueNoise(uint32_t seed, double x, double y, double scale) {
    // Blends the four surrounding corners. For x = 30 and scale 24, fx = 1.25, so ix = 1 and tx =
    // 0.25, which the easing curve turns into 0.156; its flat ends hide the cell borders.
    double fx = x / scale, fy = y / scale;
    int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx), ty = ty * ty * (3 - 2 * ty);
    double a = Hash01(seed, ix, iy), b = Hash01(seed, ix + 1, iy);
    double c = Hash01(seed, ix, iy + 1), d = Hash01(seed, ix + 1, iy + 1);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Shapes and shading at several scales with sensor-like grain on top.
void PaintPhoto(Image& im, const Clip& clip, Rng& rng) {
    uint32_t seed = rng.Next();
    Rgb base = RandomColour(rng, 40, 200), tint = RandomColour(rng, 0, 120);
    double grain = rng.Range(2, 12);
    for (int y = clip.y0; y < clip.y1; ++y)
        for (int x = clip.x0; x < clip.x1; ++x) {
            // The weights add up to 1, so shade stays within -0.5 .. 0.5 and moves a channel by at
            // most 80 levels. Each scale has its own seed to keep the layers unrelated.
            double shade = 0.55 * ValueNoise(seed, x, y, 96) + 0.3 * ValueNoise(seed + 1, x, y, 24) +
                           0.15 * ValueNoise(seed + 2, x, y, 6) - 0.5;
            double hue = ValueNoise(seed + 3, x, y, 64) - 0.5;
            // The sum of two draws favours small grain over large, within plus or minus grain.
            double noise = (rng.Unit() + rng.Unit() - 1) * grain;
            Put(im, x, y, {base.b + shade * 160 + hue * tint.b + noise, base.g + shade * 160 + hue * tint.g + noise * 0.8,
                           base.r + shade * 160 + hue * tint.r + noise * 0.9});
        }
}

// A linear blend between two colours in a random direction, changing by about 0.3 to 3 levels
// per pixel along it.
void PaintGradient(Image& im, const Clip& clip, Rng& rng) {
    Rgb a = RandomColour(rng, 0, 255), b = RandomColour(rng, 0, 255);
    double angle = rng.Unit() * 6.283185307179586;
    double ux = std::cos(angle), uy = std::sin(angle);
    double length = std::max(clip.x1 - clip.x0, clip.y1 - clip.y0);
    double spread = std::max({std::fabs(a.b - b.b), std::fabs(a.g - b.g), std::fabs(a.r - b.r)});
    double levelsPerPixel = 0.3 + rng.Unit() * 2.7;
    // Pixels needed for the whole blend: a spread of 150 levels at 1.5 per pixel takes 100. The
    // minimum of 1 avoids dividing by zero when both colours are equal.
    double span = std::max(1.0, spread / levelsPerPixel);
    double cx = clip.x0 + rng.Unit() * length, cy = clip.y0 + rng.Unit() * length;
    for (int y = clip.y0; y < clip.y1; ++y)
        for (int x = clip.x0; x < clip.x1; ++x) {
            // At distance 130 with span 100, t is 1.3 and the blend uses 0.7, so the colour turns
            // back without a jump.
            double t = std::fmod(std::fabs((x - cx) * ux + (y - cy) * uy) / span, 2.0);
            Put(im, x, y, Mix(a, b, t <= 1 ? t : 2 - t));  // rising and falling again beyond the span
        }
}

// x and y must be multiples of 16, so that no two leaves share a block.
void SplitScreen(Scene& scene, int x, int y, int w, int h, Rng& rng) {
    // Areas above 86400 pixels are always split, those above 9216 two times in three; smaller ones
    // draw no number here.
    bool split = w * h > 360 * 240 || (w * h > 96 * 96 && rng.Range(0, 2) > 0);
    if (split && (w >= 128 || h >= 128)) {
        bool vertical = w >= 128 && (h < 128 || rng.Range(0, 1) == 0);
        int span = vertical ? w : h;
        // Leaves at least 64 pixels on both sides: span 128 allows only 64, span 144 allows 64 or
        // 80.
        int cut = 16 * rng.Range(4, span / 16 - 4 > 4 ? span / 16 - 4 : 4);
        if (vertical) {
            SplitScreen(scene, x, y, cut, h, rng);
            SplitScreen(scene, x + cut, y, w - cut, h, rng);
        } else {
            SplitScreen(scene, x, y, w, cut, rng);
            SplitScreen(scene, x, y + cut, w, h - cut, rng);
        }
        return;
    }
    // Repeated entries are weights out of 12: photo 3, flat 1, the others 2. The index range below
    // must match the table's length.
    static const Content kinds[] = {Content::Text,       Content::Text,  Content::SmoothText, Content::SmoothText,
                                    Content::Ui,         Content::Ui,    Content::Flat,       Content::Photo,
                                    Content::Photo,      Content::Photo, Content::Gradient,   Content::Gradient};
    Content content = kinds[rng.Range(0, 11)];
    // The leaf gets its own seed, so however many numbers a painter draws, the layout of later
    // leaves stays the same.
    PaintContent(scene.image, x, y, w, h, content, rng.Next());
    // Rounding up includes the partial blocks at the image's right and bottom edges: a bottom at
    // 600 gives 38 block rows.
    for (int by = y / 16; by < (y + h + 15) / 16; ++by)
        for (int bx = x / 16; bx < (x + w + 15) / 16; ++bx) scene.blocks[by * scene.blocksX + bx] = content;
}

}  // namespace

// Defined by exclusion, so a newly added kind would count as synthetic.
bool IsSyntheticContent(Content c) { return c != Content::Photo && c != Content::Gradient; }

const char* ContentName(Content c) {
    switch (c) {
        case Content::Flat: return "flat";
        case Content::Text: return "text";
        case Content::SmoothText: return "anti-aliased text";
        case Content::Ui: return "ui";
        case Content::Photo: return "photo";
        case Content::Gradient: return "gradient";
    }
    return "?";
}

// The rectangle must lie within the image, since flat fills and backgrounds are written without
// clipping.
void PaintContent(Image& image, int x, int y, int w, int h, Content content, uint32_t seed) {
    Rng rng(seed);
    Clip clip{x, y, x + w, y + h};
    switch (content) {
        case Content::Flat: FillRect(image, x, y, w, h, RandomColour(rng, 0, 255)); break;
        case Content::Text: PaintText(image, clip, false, rng); break;
        case Content::SmoothText: PaintText(image, clip, true, rng); break;
        case Content::Ui: PaintUi(image, clip, rng); break;
        case Content::Photo: PaintPhoto(image, clip, rng); break;
        case Content::Gradient: PaintGradient(image, clip, rng); break;
    }
}

Scene MakeUniformScene(int w, int h, Content content, uint32_t seed) {
    Scene scene(w, h);
    PaintContent(scene.image, 0, 0, w, h, content, seed);
    scene.blocks.assign(static_cast<size_t>(scene.blocksX) * scene.blocksY, content);
    return scene;
}

Scene MakeMixedScreen(int w, int h, uint32_t seed) {
    Scene scene(w, h);
    // Sizes the table that SplitScreen writes by index; the leaves cover the image and replace
    // every Flat.
    scene.blocks.assign(static_cast<size_t>(scene.blocksX) * scene.blocksY, Content::Flat);
    Rng rng(seed);
    SplitScreen(scene, 0, 0, w, h, rng);
    return scene;
}

// Adds to the existing counts, so one Agreement can gather several scenes.
void Agreement::Add(const Scene& scene, const uint8_t* mask) {
    const int w = scene.image.width, h = scene.image.height;
    for (int by = 0; by < scene.blocksY; ++by)
        for (int bx = 0; bx < scene.blocksX; ++bx) {
            const Content c = scene.blocks[by * scene.blocksX + bx];
            // The mask is stored bottom-up: with h = 600, block row 1 starts at top-down row 16,
            // which is mask row 583.
            const uint8_t m = mask[static_cast<size_t>(h - 1 - 16 * by) * w + 16 * bx];
            // A value other than 1, even an unwritten filler, counts as natural.
            agree[int(c)] += (m == 1) == IsSyntheticContent(c);
            total[int(c)] += 1;
        }
}

// Pools the blocks, so frequent kinds weigh more; with no blocks counted it returns 0.
double Agreement::Share() const {
    int a = 0, t = 0;
    for (int c = 0; c < kContents; ++c) a += agree[c], t += total[c];
    return t ? double(a) / t : 0.0;
}

double BlockAgreement(const Scene& scene, const uint8_t* mask) {
    Agreement agreement;
    agreement.Add(scene, mask);
    return agreement.Share();
}

}  // namespace halvik::testing
