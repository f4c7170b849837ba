// A mostly static desktop: the clock ticks once a second, a caret blinks in a note window, a
// tooltip shows for a moment.
#include <cmath>
#include <cstdio>

#include "font.h"
#include "nature.h"
#include "scene.h"
#include "ui.h"

namespace {

// Shows a desktop where hardly anything changes, driven by the frame number alone. Step stores the
// frame and reports the rectangles that look different from the frame before; Paint then draws the
// whole picture for that frame within the clip it is given. CaretShown, TipShown and Caret serve
// both, so reporting and drawing follow the same timing.
class Desktop : public Scene {
public:
    Desktop(int w, int h) : L(w, h) {
        note = Rect{w - L.P(520), L.P(80), w - L.P(80), L.P(400)};
        clock = Rect{w - L.P(110), h - L.P(30), w, h};
        tip = Rect{L.P(80), L.P(130), L.P(330), L.P(160)};
    }

    // The old states must be read before frame is overwritten, since they all derive from it. Five
    // frames make a second: going from frame 4 to 5 takes frame / 5 from 0 to 1, which reports the
    // clock, and Paint then shows 10:42:08.
    void Step(int n, std::vector<Rect>& changed) override {
        bool tipBefore = TipShown();
        bool caretBefore = CaretShown();
        int secBefore = frame / 5;
        frame = n;
        if (frame / 5 != secBefore) changed.push_back(clock);
        if (CaretShown() != caretBefore) changed.push_back(Caret());
        if (TipShown() != tipBefore) changed.push_back(tip);
    }

    void Paint(Canvas& c) const override {
        Rect keep = c.Clip();
        char buf[16];
        int s = 7 + frame / 5;
        std::snprintf(buf, sizeof buf, "10:42:%02d", s % 60);
        DrawDesktop(c, keep, buf);
        c.SetClip(Intersect(keep, note));
        Rect cl = DrawWindow(c, note, "Notes", Rgb(180, 140, 20), Rgb(255, 252, 225));
        TextStyle st{1.7f * L.u, Rgb(50, 40, 20), false};
        static const char* const lines[] = {"Call Anna about the budget", "- prices for Q3 (see mail)", "- book room 4.12",
                                            "Lunch 12:30 with team", "TODO: review draft v2", ""};
        for (int i = 0; i < 6; ++i) {
            st.color = i == 4 ? Rgb(200, 30, 30) : Rgb(50, 40, 20);
            DrawText(c, cl.left + L.P(12) + 0.3f, cl.top + L.P(12) + i * L.P(22) + 0.3f, st, lines[i]);
        }
        if (CaretShown()) c.Fill(Caret(), Rgb(20, 20, 20));
        if (TipShown()) {
            c.SetClip(Intersect(keep, tip));
            c.Fill(tip, Rgb(90, 90, 90));
            c.Fill(Inflate(tip, -1), Rgb(255, 255, 235));
            TextStyle t{1.5f * L.u, Rgb(30, 30, 30), false};
            DrawText(c, tip.left + L.P(8) + 0.5f, tip.top + L.P(10) + 0.5f, t, "Report.pdf  2.4 MB  PDF");
        }
        c.SetClip(keep);
    }

private:
    bool CaretShown() const { return (frame / 3) % 2 == 0; }
    bool TipShown() const { return frame >= 12 && frame < 18; }
    // Step has no Canvas to get a client rectangle from, so the place of the empty sixth line (i =
    // 5 in Paint) is worked out again from the note's corner. A new margin or line spacing in
    // Paint has to be repeated here.
    Rect Caret() const {
        int x = note.left + 1 + L.P(12), y = note.top + 1 + L.P(28) + L.P(12) + 5 * L.P(22);
        return Rect{x, y - L.P(2), x + std::max(1, L.P(1.5f)), y + L.P(14)};
    }

    Layout L;
    Rect note, clock, tip;
    int frame = 0;
};

}  // namespace

std::unique_ptr<Scene> MakeDesktopScene(int width, int height) { return std::make_unique<Desktop>(width, height); }
