/*
 * Draws the shared desktop backdrop and window frames onto a Canvas and builds repeatable filler
 * text from a fixed word list. Positions come from the canvas size through Px and UiScale, while
 * the rectangles passed as area or keep only clip. DrawDesktopWindow chains the other two drawing
 * functions, and their order matters because each paints over what came before.
 */
#include "ui.h"

#include <cstdio>

#include "nature.h"

namespace {

const char* const kWords[] = {
    "the", "of", "frame", "window", "render", "buffer", "value", "and", "report", "quarter", "budget",
    "screen", "update", "region", "record", "to", "is", "market", "sales", "growth", "review", "team",
    "customer", "project", "result", "change", "in", "for", "meeting", "data", "plan", "status", "with",
    "across", "north", "south", "summary", "table", "chart", "total", "average", "revenue", "cost",
    "a", "on", "by", "quality", "target", "schedule", "notes", "draft", "final", "version", "Monday",
    "April", "Berlin", "Lisbon", "Oslo", "42", "2026", "3.5%", "(see", "below)", "item", "list"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

int TaskbarHeight(const Canvas& c) { return Px(c, 30); }

}  // namespace

// Each word depends only on seed and its index, so a larger count extends the same text. Zero or
// less gives an empty string.
std::string Words(uint32_t seed, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i) s += ' ';
        s += kWords[Hash(seed, uint32_t(i), 77) % kWordCount];
    }
    return s;
}

std::string Line(uint32_t seed, int chars) {
    std::string s;
    for (int i = 0;; ++i) {
        std::string w = kWords[Hash(seed, uint32_t(i), 77) % kWordCount];
        // The 1 is for the separating space and is charged to the first word too. With chars 10,
        // "the" (4) and "frame" (3 + 5 + 1 = 9) fit, then "of" (9 + 2 + 1 = 12) ends the line.
        if (s.size() + w.size() + 1 > size_t(chars)) return s;
        if (i) s += ' ';
        s += w;
    }
}

void DrawDesktop(Canvas& c, const Rect& area, const std::string& clock) {
    const int w = c.Width(), h = c.Height(), tb = TaskbarHeight(c);
    // Layout below uses the whole canvas, so a partial redraw puts everything where a full one
    // would.
    c.SetClip(area);
    DrawNature(c, Rect{0, 0, w, h - tb}, 7, 0, 0, 0);
    // Icons down the left edge: a coloured tile and a white label with a dark shadow.
    static const Color tiles[] = {Rgb(38, 110, 220), Rgb(230, 160, 30), Rgb(40, 170, 90), Rgb(200, 50, 60),
                                  Rgb(130, 80, 190)};
    static const char* const labels[] = {"Documents", "Report.pdf", "Budget 26", "Photos", "Notes.txt"};
    TextStyle label{1.45f * UiScale(c), Rgb(255, 255, 255), false};
    TextStyle shadow = label;
    shadow.color = Rgb(20, 20, 30);
    // The bound must match the lengths of tiles and labels.
    for (int i = 0; i < 5; ++i) {
        int x = Px(c, 24), y = Px(c, 20 + 92 * i), s = Px(c, 46);
        c.Fill(Rect{x, y, x + s, y + s}, tiles[i]);
        c.Fill(Rect{x + s / 4, y + s / 4, x + s * 3 / 4, y + s * 3 / 4}, Mix(tiles[i], Rgb(255, 255, 255), 0.6f));
        float tx = x + s / 2.0f - TextWidth(label, labels[i]) / 2, ty = y + s + Px(c, 6) + 0.3f;
        DrawText(c, tx + 1, ty + 1, shadow, labels[i]);
        DrawText(c, tx, ty, label, labels[i]);
    }
    c.VerticalGradient(Rect{0, h - tb, w, h}, Rgb(40, 44, 56), Rgb(24, 26, 34));
    static const Color apps[] = {Rgb(0, 120, 215), Rgb(255, 185, 0), Rgb(16, 124, 16), Rgb(232, 17, 35)};
    for (int i = 0; i < 4; ++i) {
        int x = Px(c, 60 + 44 * i), y = h - tb + Px(c, 5);
        c.Fill(Rect{x, y, x + Px(c, 20), y + Px(c, 20)}, apps[i]);
    }
    TextStyle ts{1.5f * UiScale(c), Rgb(235, 235, 240), false};
    DrawText(c, w - TextWidth(ts, clock) - Px(c, 14), h - tb + (tb - 7 * ts.scale) / 2, ts, clock);
    c.ResetClip();
}

Rect DrawWindow(Canvas& c, const Rect& r, const std::string& title, Color accent, Color client) {
    const int bar = Px(c, 28), b = 1;
    // Fills all of r; the title bar and client area then cover everything but a border one pixel
    // wide at any scale.
    c.Fill(r, Rgb(90, 90, 100));
    Rect inner{r.left + b, r.top + b, r.right - b, r.bottom - b};
    c.VerticalGradient(Rect{inner.left, inner.top, inner.right, inner.top + bar}, Mix(accent, Rgb(255, 255, 255), 0.25f),
                       accent);
    TextStyle ts{1.6f * UiScale(c), Rgb(255, 255, 255), true};
    DrawText(c, inner.left + Px(c, 10) + 0.5f, inner.top + (bar - 7 * ts.scale) / 2, ts, title);
    static const Color buttons[] = {Rgb(250, 190, 50), Rgb(60, 190, 80), Rgb(235, 70, 70)};
    for (int i = 0; i < 3; ++i) {
        // Offsets from the right edge are 72, 48 and 24 at 720 rows, so buttons run left to right.
        int s = Px(c, 14), x = inner.right - Px(c, 24) * (3 - i), y = inner.top + (bar - s) / 2;
        c.Fill(Rect{x, y, x + s, y + s}, buttons[i]);
    }
    Rect cl{inner.left, inner.top + bar, inner.right, inner.bottom};
    c.Fill(cl, client);
    return cl;
}

Rect DrawDesktopWindow(Canvas& c, const Rect& keep, const std::string& clock, const Rect& r, const std::string& title,
                       Color accent, Color client) {
    DrawDesktop(c, keep, clock);
    // Must follow DrawDesktop, which resets the clip on exit. This clip is still set on return, so
    // it also bounds what the caller draws next.
    c.SetClip(Intersect(keep, r));
    return DrawWindow(c, r, title, accent, client);
}
