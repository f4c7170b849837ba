// A window dragged across the desktop, over the wallpaper, the icons and another window, with
// pauses; what it uncovers is drawn again.
#include <algorithm>

#include "font.h"
#include "nature.h"
#include "scene.h"
#include "ui.h"

namespace {

// Moves a window along a repeating path and paints it over a desktop and a second window that
// stays put. The position adds up from step to step, so Step has to run once per frame, in order
// and from n = 1; Paint only reads the result. Painting goes from back to front, so the desktop
// and the file list come back where the window has left.
class Drag : public Scene {
public:
    Drag(int w, int h) : L(w, h) {
        size = {L.P(520), L.P(340)};
        pos = {L.P(160), L.P(90)};
        still = Rect{w / 2, L.P(300), w / 2 + L.P(500), L.P(620)};
    }

    void Step(int n, std::vector<Rect>& changed) override {
        static const int kMove[][2] = {{0, 0},   {30, 10},  {60, 20}, {80, 30},  {80, 30},  {60, 20},
                                       {0, 0},   {0, 0},    {-40, 50}, {-40, 50}, {20, 40},  {90, -20},
                                       {120, -40}, {60, -10}, {0, 0},  {0, 0},    {0, 0},    {-100, 0},
                                       {-140, 10}, {-90, 20}, {-30, 10}, {0, 0},  {7, 3},    {5, -4}};
        // The 24 moves repeat, so n = 25 takes the first one again. They add up to 172 across and
        // 219 down before scaling and clamping, so a round does not end where it began.
        const int* m = kMove[(n - 1) % (sizeof(kMove) / sizeof(kMove[0]))];
        Rect before = Window();
        // clamp needs an upper bound of at least 0, so the screen must hold the whole window plus
        // the L.P(30) strip kept free at the bottom.
        pos.first = std::clamp(pos.first + L.P(float(m[0])), 0, L.w - size.first);
        pos.second = std::clamp(pos.second + L.P(float(m[1])), 0, L.h - L.P(30) - size.second);
        // The old rectangle is needed to redraw what was uncovered, the new one for the window
        // itself. A pause reports nothing.
        if (m[0] || m[1]) {
            changed.push_back(before);
            changed.push_back(Window());
        }
    }

    void Paint(Canvas& c) const override {
        Rect keep = c.Clip();
        DrawDesktop(c, keep, "11:20");
        c.SetClip(Intersect(keep, still));
        PaintList(c, still);
        c.SetClip(Intersect(keep, Window()));
        PaintMoved(c, Window());
        c.SetClip(keep);
    }

private:
    Rect Window() const { return Rect{pos.first, pos.second, pos.first + size.first, pos.second + size.second}; }

    void PaintList(Canvas& c, const Rect& r) const {
        Rect cl = DrawWindow(c, r, "Files", Rgb(70, 70, 80), Rgb(250, 250, 250));
        TextStyle st{1.5f * L.u, Rgb(30, 30, 30), false};
        // A row's stripe ends about L.P(25) below i * L.P(20), so testing with L.P(30) stops
        // before a row would stick out at the bottom.
        for (int i = 0; i * L.P(20) + L.P(30) < cl.Height(); ++i) {
            int y = cl.top + L.P(8) + i * L.P(20);
            if (i % 2) c.Fill(Rect{cl.left, y - L.P(3), cl.right, y + L.P(17)}, Rgb(238, 242, 250));
            c.Fill(Rect{cl.left + L.P(8), y, cl.left + L.P(20), y + L.P(12)}, i % 3 ? Rgb(240, 190, 60) : Rgb(70, 130, 220));
            DrawText(c, cl.left + L.P(28) + 0.5f, y + 0.3f, st, Words(uint32_t(i) + 40, 2) + ".txt");
            // The remainder is taken before the addition: row 8 gives 4 + 104 % 97 = 11 KB.
            DrawText(c, cl.left + L.P(300) + 0.5f, y + 0.3f, st, std::to_string(4 + i * 13 % 97) + " KB");
        }
    }

    // Everything relative to the window's corner, so that moving it moves its pixels unchanged.
    void PaintMoved(Canvas& c, const Rect& r) const {
        // The corner is in whole pixels, so a fixed fraction such as 0.3f falls on the same part
        // of a pixel wherever the window is.
        Rect cl = DrawWindow(c, r, "Quarterly summary", Rgb(16, 110, 60), Rgb(255, 255, 255));
        c.Fill(Rect{cl.left, cl.top, cl.right, cl.top + L.P(30)}, Rgb(232, 245, 236));
        static const Color btn[] = {Rgb(16, 110, 60), Rgb(200, 60, 40), Rgb(40, 90, 200)};
        static const char* const labels[] = {"Save", "Delete", "Share"};
        for (int i = 0; i < 3; ++i) {
            Rect b{cl.left + L.P(8) + i * L.P(76), cl.top + L.P(5), cl.left + L.P(78) + i * L.P(76), cl.top + L.P(25)};
            c.Fill(b, btn[i]);
            TextStyle st{1.5f * L.u, Rgb(255, 255, 255), true};
            DrawText(c, b.left + L.P(8) + 0.3f, b.top + L.P(4) + 0.5f, st, labels[i]);
        }
        TextStyle st{1.6f * L.u, Rgb(30, 30, 30), false};
        for (int i = 0; i < 9; ++i) {
            st.color = i == 3 ? Rgb(190, 20, 20) : i == 6 ? Rgb(20, 60, 200) : Rgb(30, 30, 30);
            DrawText(c, cl.left + L.P(14) + 0.25f, cl.top + L.P(44) + i * L.P(18) + 0.4f, st, Line(uint32_t(i) + 300, 28));
        }
        DrawNature(c, Rect{cl.right - L.P(170), cl.top + L.P(44), cl.right - L.P(14), cl.top + L.P(200)}, 11, 0, 0, 0);
        TextStyle cap{1.4f * L.u, Rgb(90, 90, 100), false};
        DrawText(c, cl.right - L.P(170) + 0.5f, cl.top + L.P(208) + 0.5f, cap, "Site visit, May");
    }

    Layout L;
    std::pair<int, int> size, pos;
    Rect still;
};

}  // namespace

std::unique_ptr<Scene> MakeDragScene(int width, int height) { return std::make_unique<Drag>(width, height); }
