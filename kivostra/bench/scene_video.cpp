// A media player: a video area where every pixel changes every frame (a panning natural picture
// with grain and a moving ball), a seek bar and a clock that advance, a static playlist.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "font.h"
#include "nature.h"
#include "scene.h"
#include "ui.h"

namespace {

// Shows a player whose picture is replaced on every frame while its surroundings hardly change.
// Step stores the frame and reports the picture and the seek bar each time, the clock only when
// its text moves on. The playlist is never reported, as nothing in it depends on frame. Paint
// narrows the clip to the picture for DrawNature and the ball, then widens it to the window for
// the rest.
class Video : public Scene {
public:
    Video(int w, int h) : L(w, h) {
        win = Rect{0, 0, w, h - L.P(30)};
        int vw = w * 2 / 3;
        // The height follows from the width at 16:9, rounded down: a w of 1280 gives a vw of 853
        // and a height of 479.
        video = Rect{L.P(16), 1 + L.P(28) + L.P(12), L.P(16) + vw, 1 + L.P(28) + L.P(12) + vw * 9 / 16};
        seek = Rect{video.left, video.bottom + L.P(16), video.right, video.bottom + L.P(22)};
        clock = Rect{video.left, seek.bottom + L.P(8), video.left + L.P(200), seek.bottom + L.P(30)};
        list = Rect{video.right + L.P(16), video.top, w - L.P(16), win.bottom - L.P(16)};
    }

    void Step(int n, std::vector<Rect>& changed) override {
        frame = n;
        changed.push_back(video);
        changed.push_back(seek);
        // The clock text uses frame / 5, which changes on multiples of 5 as long as no frame is
        // left out; at frame 10 it becomes 0:14.
        if (n % 5 == 0) changed.push_back(clock);
    }

    void Paint(Canvas& c) const override {
        Rect keep = c.Clip();
        DrawDesktopWindow(c, keep, "20:15", win, "Coastline.mp4 - Player", Rgb(30, 30, 36), Rgb(24, 24, 28));
        c.SetClip(Intersect(keep, video));
        DrawNature(c, video, 31, frame * 2.7f * L.u, frame * 0.9f * L.u, uint32_t(frame));
        PaintBall(c);
        c.SetClip(Intersect(keep, win));
        c.Fill(seek, Rgb(70, 70, 80));
        c.Fill(Rect{seek.left, seek.top, seek.left + L.P(60) + frame * L.P(5), seek.bottom}, Rgb(230, 40, 40));
        c.Fill(clock, Rgb(24, 24, 28));
        char buf[32];
        std::snprintf(buf, sizeof buf, "0:%02d / 3:25", 12 + frame / 5);
        TextStyle st{1.6f * L.u, Rgb(230, 230, 235), false};
        DrawText(c, clock.left + 0.4f, clock.top + L.P(4) + 0.3f, st, buf);
        TextStyle title{2.2f * L.u, Rgb(255, 255, 255), true};
        DrawText(c, clock.left + L.P(220) + 0.4f, clock.top + 0.3f, title, "Coastline, part 2");
        c.Fill(list, Rgb(34, 34, 40));
        for (int i = 0; i < 12; ++i) {
            int y = list.top + L.P(10) + i * L.P(42);
            if (y + L.P(40) > list.bottom) break;
            if (i == 1) c.Fill(Rect{list.left, y - L.P(4), list.right, y + L.P(36)}, Rgb(60, 60, 80));
            DrawNature(c, Rect{list.left + L.P(8), y, list.left + L.P(64), y + L.P(32)}, uint32_t(40 + i), 0, 0, 0);
            TextStyle it{1.5f * L.u, i == 1 ? Rgb(255, 200, 60) : Rgb(220, 220, 228), false};
            DrawText(c, list.left + L.P(74) + 0.5f, y + L.P(2) + 0.5f, it, Words(uint32_t(i + 500), 3));
            it.color = Rgb(150, 150, 160);
            // The seconds lie between 10 and 59, so they need no padding: entry 8 gives 1:16.
            DrawText(c, list.left + L.P(74) + 0.5f, y + L.P(18) + 0.5f, it, std::to_string(1 + i % 4) + ":" + std::to_string(10 + i * 7 % 50));
        }
        c.SetClip(keep);
    }

private:
    void PaintBall(Canvas& c) const {
        float cx = video.left + L.P(80) + frame * 11.3f * L.u, cy = video.top + video.Height() * 0.6f - std::sin(frame * 0.4f) * L.P(60);
        float r = L.P(36);
        // The margins leave room for the soft edge and for the fractions that int cuts off.
        // Cutting the box to the clip, which Paint has set to the video area, keeps the loops
        // inside it.
        Rect box = Intersect(Rect{int(cx - r) - 2, int(cy - r) - 2, int(cx + r) + 3, int(cy + r) + 3}, c.Clip());
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                // The edge fades over one pixel: a is 1 at d = r - 0.5, 0.5 at d = r and 0 at d =
                // r + 0.5. Beyond r the term 1 - d / r is negative, so max holds the highlight at
                // 0.
                float a = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
                if (a > 0) c.Blend(x, y, Mix(Rgb(255, 140, 20), Rgb(255, 230, 160), std::max(0.0f, 1 - d / r) * 0.6f), a);
            }
    }

    Layout L;
    Rect win, video, seek, clock, list;
    int frame = 0;
};

}  // namespace

std::unique_ptr<Scene> MakeVideoScene(int width, int height) { return std::make_unique<Video>(width, height); }
