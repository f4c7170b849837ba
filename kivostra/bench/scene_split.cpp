// A text reader in the left 60 % of the screen, scrolled by whole lines (1 to 5 a frame, with
// reading pauses, down and back up), beside a video in the right 40 % that changes every frame.
#include <algorithm>

#include "font.h"
#include "nature.h"
#include "scene.h"
#include "ui.h"

namespace {

class Split : public Scene {
public:
    Split(int w, int h) : L(w, h) {
        int split = w * 3 / 5;
        win = Rect{0, 0, split, h - L.P(30)};
        view = Rect{1, 1 + L.P(28), split - 1, win.bottom - 1};
        video = Rect{split, 0, w, h - L.P(30)};
        line = L.P(18);
        body = TextStyle{1.6f * L.u, Rgb(28, 28, 32), false};
    }

    void Step(int n, std::vector<Rect>& changed) override {
        // Lines scrolled per frame: bursts of 1-5 with pauses, then back up.
        static const int kLines[] = {0, 1, 1, 2, 0, 0, 3, 5, 4, 0, 0, 0, 2, 2, 1, 0, 0, -3, -1, 0,
                                     0, 5, 5, 3, 0, 0, 1, 0, 4, 0};
        int v = kLines[(n - 1) % (sizeof(kLines) / sizeof(kLines[0]))];
        first = std::max(0, first + v);
        frame = n;
        if (v) changed.push_back(view);
        changed.push_back(video);
    }

    void Paint(Canvas& c) const override {
        Rect keep = c.Clip();
        DrawDesktopWindow(c, keep, "09:41", win, "release-notes.txt - Reader", Rgb(40, 90, 60), Rgb(252, 252, 250));
        c.SetClip(Intersect(keep, view));
        c.Fill(view, Rgb(252, 252, 250));
        const int chars = int((view.Width() - L.P(40)) / (6 * body.scale));
        for (int i = 0; view.top + L.P(6) + i * line < view.bottom; ++i) {
            int k = first + i;
            // Every ninth line is a blank paragraph break, every 27th a heading.
            if (k % 9 == 8) continue;
            TextStyle st = k % 27 == 0 ? TextStyle{1.6f * L.u, Rgb(20, 70, 150), true} : body;
            DrawText(c, view.left + L.P(20) + 0.4f, view.top + L.P(6) + i * line + 0.3f, st,
                     Line(uint32_t(7000 + k), chars - int(k % 5) * 3));
        }
        c.SetClip(Intersect(keep, video));
        DrawNature(c, video, 57, frame * 3.1f * L.u, frame * 1.3f * L.u, uint32_t(frame));
        c.SetClip(keep);
    }

private:
    Layout L;
    Rect win, view, video;
    int line, first = 0, frame = 0;
    TextStyle body;
};

}  // namespace

std::unique_ptr<Scene> MakeSplitScene(int width, int height) { return std::make_unique<Split>(width, height); }
