// A document viewer scrolled at changing speeds, up and down: headings, paragraphs, coloured
// boxes, a table and a photo on a page.
#include <algorithm>

#include "font.h"
#include "nature.h"
#include "scene.h"
#include "ui.h"

namespace {

// Lays out a long document once and then shows a moving section of it. The constructor stacks the
// blocks from top to bottom in page coordinates, and where it ends gives the page height docH.
// Step alone moves offset; Paint subtracts it from each block's y, skips blocks out of sight and
// hands the others to PaintBlock, which derives text and colours from kind and seed. offset adds
// up, so Step must run once per frame, in order and from n = 1.
enum class Kind { Heading, Text, Note, Alert, Photo, TableRow };

// y counts from the top of the page, not of the screen. seed selects the content, but for a
// TableRow it is the row's number within its table, with 0 as the header.
struct Block {
    Kind kind;
    int y, h;
    uint32_t seed;
};

class Scroll : public Scene {
public:
    Scroll(int w, int h) : L(w, h) {
        win = Rect{0, 0, w, h - L.P(30)};
        toolbar = Rect{1, 1 + L.P(28), w - 1, 1 + L.P(28) + L.P(34)};
        view = Rect{1, toolbar.bottom, w - 1 - L.P(14), win.bottom - 1};
        bar = Rect{view.right, view.top, w - 1, view.bottom};
        pageW = std::min(view.Width() - L.P(40), L.P(760));
        pageX = view.left + (view.Width() - pageW) / 2;
        body = TextStyle{1.6f * L.u, Rgb(30, 30, 34), false};
        int y = L.P(40), line = L.P(16);
        uint32_t seed = 1;
        for (int section = 0; section < 9; ++section) {
            blocks.push_back({Kind::Heading, y, L.P(40), seed++});
            y += L.P(46);
            for (int i = 0; i < 7 + section % 3; ++i, y += line) blocks.push_back({Kind::Text, y, line, seed++});
            y += L.P(12);
            // Sections 0, 3 and 6 get a note, 1, 4 and 7 a photo, 2, 5 and 8 an alert.
            Kind extra = section % 3 == 0 ? Kind::Note : section % 3 == 1 ? Kind::Photo : Kind::Alert;
            int eh = extra == Kind::Photo ? L.P(220) : L.P(64);
            blocks.push_back({extra, y, eh, seed++});
            y += eh + L.P(16);
            if (section % 2 == 1) {
                // Table rows leave the running seed alone, so the tables in sections 1, 3, 5 and 7
                // get the same rows 0 to 5.
                for (int r = 0; r < 6; ++r, y += L.P(22)) blocks.push_back({Kind::TableRow, y, L.P(22), uint32_t(r)});
                y += L.P(16);
            }
            for (int i = 0; i < 5; ++i, y += line) blocks.push_back({Kind::Text, y, line, seed++});
            y += L.P(24);
        }
        docH = y + L.P(40);
    }

    void Step(int n, std::vector<Rect>& changed) override {
        static const int kSpeed[] = {0, 0, 40, 90, 140, 180, 180, 140, 90, 40, 0, 0, 20, 20, 20, 20,
                                     0, -70, -140, -70, 0, 0, 240, 320, 240, 120, 0, 0, 60, 0};
        int v = kSpeed[(n - 1) % (sizeof(kSpeed) / sizeof(kSpeed[0]))];
        // The upper limit puts the end of the page at the bottom of the view. It must not be
        // negative, so the page has to be at least as tall as the view.
        offset = std::clamp(offset + L.P(float(v)), 0, docH - view.Height());
        changed.push_back(view);
        changed.push_back(bar);
    }

    void Paint(Canvas& c) const override {
        Rect keep = c.Clip();
        DrawDesktopWindow(c, keep, "14:05", win, "Annual report 2026 - Viewer", Rgb(150, 40, 40), Rgb(236, 236, 238));
        c.Fill(toolbar, Rgb(246, 246, 248));
        TextStyle tool{1.5f * L.u, Rgb(60, 60, 70), false};
        static const char* const tools[] = {"File", "Edit", "View", "Go", "Help", "|", "100%", "Page 3 of 41"};
        float x = toolbar.left + L.P(10) + 0.3f;
        for (const char* t : tools) x = DrawText(c, x, toolbar.top + L.P(12) + 0.4f, tool, t) + L.P(16);
        c.SetClip(Intersect(keep, view));
        c.Fill(view, Rgb(128, 130, 136));
        c.Fill(Rect{pageX, view.top - offset, pageX + pageW, view.top - offset + docH}, Rgb(255, 255, 255));
        for (const Block& b : blocks) {
            int top = view.top + b.y - offset;
            // A block is skipped only when it lies more than 4 pixels outside the view; one that
            // is partly visible is drawn whole and cut by the clip.
            if (top + b.h + 4 < view.top || top - 4 > view.bottom) continue;
            PaintBlock(c, b, top);
        }
        c.SetClip(Intersect(keep, bar));
        c.Fill(bar, Rgb(230, 230, 234));
        // The thumb takes the same share of the bar as the view has of the page, but at least
        // L.P(30). With bar and view 900 high and docH 3600 it is 225 high, and at offset 1350 of
        // 2700 it sits 675 * 1350 / 2700 = 337 below the top. Multiplying first keeps the integer
        // division precise, and max(1, ...) avoids a division by zero when page and view are
        // equally tall.
        int th = std::max(L.P(30), bar.Height() * view.Height() / docH);
        int ty = bar.top + (bar.Height() - th) * offset / std::max(1, docH - view.Height());
        c.Fill(Rect{bar.left + 2, ty, bar.right - 2, ty + th}, Rgb(150, 150, 160));
        c.SetClip(keep);
    }

private:
    void PaintBlock(Canvas& c, const Block& b, int top) const {
        const float x = pageX + L.P(48) + 0.4f;
        // A character advances by 6 units of scale, so this is how many fit between the side
        // margins.
        const int chars = int((pageW - L.P(96)) / (6 * body.scale));
        switch (b.kind) {
        case Kind::Heading: {
            TextStyle st{3.2f * L.u, Rgb(20, 70, 150), true};
            DrawText(c, x, top + L.P(8) + 0.3f, st, std::to_string(b.seed % 9 + 1) + ". " + Words(b.seed, 3));
            break;
        }
        case Kind::Text:
            DrawText(c, x, top + L.P(3) + 0.1f, body, Line(b.seed, chars - int(b.seed % 7) * 2));
            break;
        case Kind::Note:
        case Kind::Alert: {
            bool note = b.kind == Kind::Note;
            Rect box{pageX + L.P(40), top, pageX + pageW - L.P(40), top + b.h};
            c.Fill(box, note ? Rgb(255, 244, 190) : Rgb(30, 90, 190));
            c.Fill(Rect{box.left, box.top, box.left + L.P(5), box.bottom}, note ? Rgb(230, 160, 0) : Rgb(250, 200, 40));
            TextStyle st{1.6f * L.u, note ? Rgb(110, 60, 0) : Rgb(255, 255, 255), false};
            DrawText(c, x + L.P(4), top + L.P(12) + 0.3f, st, Line(b.seed, chars - 4));
            st.color = note ? Rgb(200, 40, 40) : Rgb(255, 230, 120);
            DrawText(c, x + L.P(4), top + L.P(36) + 0.3f, st, Line(b.seed + 100, chars - 10));
            break;
        }
        case Kind::Photo:
            DrawNature(c, Rect{pageX + L.P(48), top, pageX + pageW - L.P(48), top + b.h}, b.seed, 0, 0, 0);
            break;
        case Kind::TableRow: {
            Rect row{pageX + L.P(48), top, pageX + pageW - L.P(48), top + b.h};
            Color bg = b.seed == 0 ? Rgb(40, 120, 80) : b.seed % 2 ? Rgb(244, 248, 244) : Rgb(255, 255, 255);
            c.Fill(row, bg);
            TextStyle st{1.5f * L.u, b.seed == 0 ? Rgb(255, 255, 255) : Rgb(30, 30, 30), b.seed == 0};
            static const char* const cols[] = {"Region", "Q1", "Q2", "Q3", "Q4"};
            for (int i = 0; i < 5; ++i) {
                std::string t = b.seed == 0 ? cols[i] : i == 0 ? Words(b.seed * 7, 1) : std::to_string(100 + (Hash(b.seed, i, 3) % 900));
                // Only the last column can turn red, so st.color needs no reset within the row.
                if (b.seed != 0 && i == 4 && Hash(b.seed, 1, 1) % 2) st.color = Rgb(200, 30, 30);
                DrawText(c, row.left + L.P(10) + i * row.Width() / 5 + 0.6f, top + L.P(7) + 0.2f, st, t);
            }
            break;
        }
        }
    }

    Layout L;
    Rect win, toolbar, view, bar;
    int pageW, pageX, docH, offset = 0;
    TextStyle body;
    std::vector<Block> blocks;
};

}  // namespace

std::unique_ptr<Scene> MakeScrollScene(int width, int height) { return std::make_unique<Scroll>(width, height); }
