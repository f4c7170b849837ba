// A slide show: a new slide every 0.8 s, nothing changing in between, bullets of one slide
// appearing one by one, the last slide staying (a still picture after a burst of changes).
// Coloured backgrounds, large titles, a chart, a photo.
#include <algorithm>

#include "font.h"
#include "nature.h"
#include "scene.h"
#include "ui.h"

namespace {

// Steps through the slides by frame number and reports just what a step alters. slide and bullets
// follow from n alone, and Paint draws the whole screen from these two. A new slide reports the
// full screen, a new bullet only its own rectangle, which BulletRect gives to Step and Paint
// alike. From frame 16 on the last slide stays and nothing more is reported. Frames have to come
// one after another, because a step reports at most one new bullet.
constexpr int kFramesPerSlide = 4;
constexpr int kSlides = 5;

class Slides : public Scene {
public:
    Slides(int w, int h) : L(w, h) {}

    void Step(int n, std::vector<Rect>& changed) override {
        int before = slide, shownBefore = bullets;
        slide = std::min(n / kFramesPerSlide, kSlides - 1);
        int into = n % kFramesPerSlide;
        // Only slide 1 builds up: frames 4, 5, 6 and 7 show 1, 2, 3 and 4 bullets. The other
        // slides keep the value 4, so no bullet is reported while they stay up.
        bullets = slide == 1 ? 1 + into : 4;
        // The slide is tested first because going from slide 0 to 1 also changes bullets, from 4
        // to 1, and the full screen already includes that bullet.
        if (slide != before)
            changed.push_back(Rect{0, 0, L.w, L.h});
        else if (bullets != shownBefore)
            changed.push_back(BulletRect(bullets - 1));
    }

    void Paint(Canvas& c) const override {
        // top, bottom and titles are indexed by slide, so each needs kSlides entries. dark has to
        // agree with these colours, or the text loses its contrast.
        static const Color top[] = {Rgb(12, 40, 90), Rgb(250, 250, 252), Rgb(120, 20, 60), Rgb(255, 250, 240), Rgb(20, 70, 50)};
        static const Color bottom[] = {Rgb(30, 90, 160), Rgb(225, 230, 240), Rgb(200, 60, 60), Rgb(245, 235, 215), Rgb(10, 30, 25)};
        static const char* const titles[] = {"Quarterly results 2026", "What changed this year", "Revenue by region",
                                             "Field study: coastline", "Next steps"};
        const bool dark = slide != 1 && slide != 3;
        c.VerticalGradient(Rect{0, 0, L.w, L.h}, top[slide], bottom[slide]);
        TextStyle title{4.4f * L.u, dark ? Rgb(255, 255, 255) : Rgb(20, 50, 120), true};
        DrawText(c, L.P(70) + 0.4f, L.P(60) + 0.3f, title, titles[slide]);
        c.Fill(Rect{L.P(70), L.P(118), L.P(300), L.P(124)}, dark ? Rgb(255, 200, 40) : Rgb(230, 90, 30));
        TextStyle text{2.5f * L.u, dark ? Rgb(235, 240, 250) : Rgb(40, 40, 50), false};
        switch (slide) {
        case 0:
        case 4:
            for (int i = 0; i < 4; ++i) {
                c.Fill(BulletDot(i), Rgb(255, 200, 40));
                DrawText(c, L.P(110) + 0.3f, BulletRect(i).top + L.P(8) + 0.2f, text, Line(uint32_t(slide * 10 + i), 46));
            }
            break;
        case 1:
            for (int i = 0; i < bullets; ++i) {
                c.Fill(BulletDot(i), i % 2 ? Rgb(220, 40, 40) : Rgb(30, 120, 220));
                DrawText(c, L.P(110) + 0.3f, BulletRect(i).top + L.P(8) + 0.2f, text, Line(uint32_t(20 + i), 46));
            }
            break;
        case 2: {
            static const Color bars[] = {Rgb(255, 210, 60), Rgb(90, 200, 250), Rgb(120, 230, 120), Rgb(255, 140, 200)};
            static const char* const names[] = {"North", "South", "East", "West"};
            int base = L.h - L.P(140);
            c.Fill(Rect{L.P(100), base, L.w - L.P(100), base + 2}, Rgb(255, 255, 255));
            for (int i = 0; i < 4; ++i) {
                // The formula gives 190, 400, 260 and 120 for the four bars. The label above the
                // bar repeats it, so both must change together.
                int hgt = L.P(float(120 + 70 * ((i * 3 + 1) % 5)));
                // Multiplying by i before dividing by 4 keeps rounding from adding up from bar to
                // bar.
                int x = L.P(160) + i * (L.w - L.P(320)) / 4;
                c.Fill(Rect{x, base - hgt, x + L.P(110), base}, bars[i]);
                TextStyle lab{2.2f * L.u, Rgb(255, 255, 255), false};
                DrawText(c, x + 0.5f, base + L.P(16) + 0.5f, lab, names[i]);
                DrawText(c, x + L.P(10) + 0.5f, base - hgt - L.P(30) + 0.5f, lab, std::to_string(120 + 70 * ((i * 3 + 1) % 5)));
            }
            break;
        }
        case 3: {
            Rect photo{L.P(70), L.P(150), L.w * 3 / 5, L.h - L.P(70)};
            DrawNature(c, photo, 23, 0, 0, 0);
            TextStyle cap{2.0f * L.u, Rgb(60, 50, 40), false};
            for (int i = 0; i < 6; ++i)
                DrawText(c, photo.right + L.P(30) + 0.5f, photo.top + L.P(10) + i * L.P(30) + 0.5f, cap, Line(uint32_t(60 + i), 24));
            break;
        }
        }
        TextStyle foot{1.5f * L.u, dark ? Rgb(200, 210, 230) : Rgb(120, 120, 130), false};
        DrawText(c, L.w - L.P(120) + 0.5f, L.h - L.P(30) + 0.5f, foot, std::to_string(slide + 1) + " / " + std::to_string(kSlides));
    }

private:
    Rect BulletRect(int i) const { return Rect{L.P(70), L.P(170) + i * L.P(70), L.w - L.P(60), L.P(170) + i * L.P(70) + L.P(40)}; }
    // The dot is placed from BulletRect and lies inside it, so reporting that rectangle covers the
    // dot too.
    Rect BulletDot(int i) const {
        Rect r = BulletRect(i);
        return Rect{r.left + L.P(8), r.top + L.P(12), r.left + L.P(22), r.top + L.P(26)};
    }

    Layout L;
    int slide = 0, bullets = 4;
};

}  // namespace

std::unique_ptr<Scene> MakeSlidesScene(int width, int height) { return std::make_unique<Slides>(width, height); }
