// A code editor in which someone types: a few characters a frame, a blinking caret when idle,
// a completion pop-up for a moment, the status bar following the caret.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "font.h"
#include "nature.h"
#include "scene.h"
#include "ui.h"

namespace {

// Imitates typing by revealing more and more of a fixed text. The rest builds on typed, the count
// of characters revealed: Shown rebuilds the lines from it, Caret takes the end of the last line,
// and the status text follows the caret. Step advances typed and reports the rectangles touched;
// Paint then redraws the editor within the clip. typed adds up and the pop-up remembers where it
// opened, so Step has to run for each frame in order.
const char* const kExisting[] = {
    "#include <stdio.h>",
    "",
    "// Sums the prices of one order and prints the total.",
    "struct Order {",
    "    const char* name;",
    "    int count;",
    "    int price[16];",
    "};",
    "",
    "static int Total(const struct Order* o) {",
    "    int total = 0;",
};
const char kTyped[] =
    "    for (int i = 0; i < o->count; ++i) {\n"
    "        total += o->price[i] * 3;  // net\n"
    "        printf(\"item %d: %d\\n\", i, total);\n"
    "    }\n"
    "    return total;\n";

bool IsKeyword(const std::string& w) {
    static const char* const kw[] = {"for", "int", "return", "static", "const", "struct", "char", "if", "void"};
    for (const char* k : kw)
        if (w == k) return true;
    return false;
}

// One colour per character of a line of C.
std::vector<Color> Colours(const std::string& s) {
    std::vector<Color> out(s.size(), Rgb(36, 36, 40));
    // Each branch moves i on by at least one character, so the loop ends. Tokens are used up
    // whole: a // inside a string is passed over with the string and not taken for a comment.
    for (size_t i = 0; i < s.size();) {
        char ch = s[i];
        if (ch == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            for (; i < s.size(); ++i) out[i] = Rgb(0, 128, 0);
        } else if (ch == '"') {
            // j lands on the closing quote, or on s.size() when there is none; the second test in
            // the colouring loop then keeps i inside out.
            size_t j = i + 1;
            while (j < s.size() && s[j] != '"') ++j;
            for (; i <= j && i < s.size(); ++i) out[i] = Rgb(180, 30, 30);
        } else if (ch == '#') {
            for (; i < s.size() && s[i] != ' '; ++i) out[i] = Rgb(150, 40, 160);
        } else if (isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
            size_t j = i;
            while (j < s.size() && (isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            std::string w = s.substr(i, j - i);
            Color c = IsKeyword(w) ? Rgb(20, 60, 220) : isdigit(static_cast<unsigned char>(ch)) ? Rgb(9, 134, 88) : Rgb(36, 36, 40);
            for (; i < j; ++i) out[i] = c;
        } else {
            out[i] = Rgb(110, 110, 120);
            ++i;
        }
    }
    return out;
}

class Typing : public Scene {
public:
    Typing(int w, int h) : L(w, h) {
        int tb = L.P(30);
        win = Rect{L.P(70), L.P(30), w - L.P(50), h - tb - L.P(24)};
        // Worked out from a one-pixel border and the title height L.P(28), because Step needs
        // these rectangles and has no Canvas. The next four divide client without gaps: status
        // along the bottom, then side, gutter and text from left to right above it.
        client = Rect{win.left + 1, win.top + 1 + L.P(28), win.right - 1, win.bottom - 1};
        status = Rect{client.left, client.bottom - L.P(22), client.right, client.bottom};
        side = Rect{client.left, client.top, client.left + L.P(200), status.top};
        gutter = Rect{side.right, client.top, side.right + L.P(44), status.top};
        text = Rect{gutter.right, client.top, client.right, status.top};
        font = TextStyle{1.7f * L.u, Rgb(0, 0, 0), false};
        pitch = L.P(17);
        for (const char* s : kExisting) lines.push_back(s);
        base = int(lines.size());
        std::string all = kTyped, cur;
        // A line is stored only when its newline arrives, so kTyped must end with one or its last
        // line would be lost. Paint takes colours from these whole lines, so the r of return is
        // blue as soon as it is typed.
        for (char ch : all) {
            if (ch == '\n') {
                finalLines.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
    }

    void Step(int n, std::vector<Rect>& changed) override {
        int oldLine = CaretLine();
        bool oldPopup = popup;
        // A burst of typing, a pause (the caret blinks), then more typing.
        int k = (n >= 14 && n < 20) ? 0 : int(Hash(uint32_t(n), 5, 9) % 4);
        // k is 0 to 3, and 0 throughout frames 14 to 19. Typing keeps the caret solid; without it
        // frame / 3 decides, so the caret shows at frame 14, is hidden from 15 to 17 and shows
        // again at 18 and 19.
        typedNow = k > 0;
        typed = std::min<int>(typed + k, int(std::strlen(kTyped)));
        frame = n;
        popup = n >= 9 && n < 12;
        int newLine = CaretLine();
        // The caret never moves up, as typed does not shrink. One step may finish a line and begin
        // the next, so both are reported, with the gutter because a new line brings its number.
        // The caret's line is reported even when nothing was typed, which covers the blinking.
        for (int i = oldLine; i <= newLine; ++i) {
            changed.push_back(LineRect(i));
            changed.push_back(Rect{gutter.left, LineTop(i) - 1, gutter.right, LineTop(i) + pitch + 1});
        }
        changed.push_back(status);
        // These two lines must stay in this order. On opening, popupAt is still out of date, so
        // the rectangle comes from the caret; then popupAt is set and stays put while typing goes
        // on. On the closing frame oldPopup has the rectangle reported once more, so that the
        // pop-up is erased.
        if (popup || oldPopup) changed.push_back(PopupRect(oldPopup ? popupAt : Caret()));
        if (popup && !oldPopup) popupAt = Caret();
    }

    void Paint(Canvas& c) const override {
        DrawDesktop(c, c.Clip(), "09:41");
        Rect keep = c.Clip();
        c.SetClip(Intersect(keep, win));
        DrawWindow(c, win, "order.c - Editor", Rgb(40, 80, 150), Rgb(253, 253, 250));
        PaintSide(c);
        c.Fill(gutter, Rgb(240, 240, 236));
        std::vector<std::string> shown = Shown();
        TextStyle num = font;
        num.color = Rgb(140, 140, 150);
        for (size_t i = 0; i < shown.size(); ++i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%3d", int(i) + 1);
            DrawText(c, gutter.left + L.P(4) + 0.25f, TextY(int(i)), num, buf);
            std::string full = i < size_t(base) ? lines[i] : finalLines[i - base];
            std::vector<Color> col = Colours(full);
            for (size_t j = 0; j < shown[i].size(); ++j) {
                TextStyle st = font;
                st.color = col[j];
                DrawText(c, CharX(int(j)), TextY(int(i)), st, std::string(1, shown[i][j]));
            }
        }
        if (typedNow || (frame / 3) % 2 == 0) {
            auto [line, colm] = Caret();
            int x = int(std::floor(CharX(colm))) - 1;
            c.Fill(Rect{x, LineTop(line) + 1, x + std::max(1, L.P(1.5f)), LineTop(line) + pitch - 1}, Rgb(0, 0, 0));
        }
        c.Fill(status, Rgb(0, 110, 190));
        auto [line, colm] = Caret();
        char buf[96];
        std::snprintf(buf, sizeof buf, "Ln %d, Col %d    Spaces: 4    UTF-8    C", line + 1, colm + 1);
        TextStyle st{1.5f * L.u, Rgb(255, 255, 255), false};
        DrawText(c, status.left + L.P(10) + 0.6f, status.top + (status.Height() - 7 * st.scale) / 2, st, buf);
        if (popup) PaintPopup(c);
        c.SetClip(keep);
    }

private:
    std::pair<int, int> Caret() const {
        std::vector<std::string> shown = Shown();
        return {int(shown.size()) - 1, int(shown.back().size())};
    }
    int CaretLine() const { return Caret().first; }
    std::vector<std::string> Shown() const {
        std::vector<std::string> out = lines;
        out.push_back("");
        for (int i = 0; i < typed; ++i) {
            if (kTyped[i] == '\n')
                out.push_back("");
            else
                out.back() += kTyped[i];
        }
        return out;
    }
    int LineTop(int i) const { return text.top + L.P(6) + i * pitch; }
    // Glyphs are taken as 7 units of scale high, and half of what is left of pitch goes above
    // them: with L.u = 1 and a pitch of 17, (17 - 11.9) / 2 = 2.55.
    float TextY(int i) const { return LineTop(i) + (pitch - 7 * font.scale) / 2 + 0.2f; }
    float CharX(int j) const { return text.left + L.P(8) + 0.35f + j * 6 * font.scale; }
    Rect LineRect(int i) const { return Rect{text.left, LineTop(i) - 1, text.right, LineTop(i) + pitch + 1}; }
    Rect PopupRect(std::pair<int, int> at) const {
        int x = int(CharX(at.second)), y = LineTop(at.first) + pitch;
        // Five rows plus one pixel of border above and below; the 5 must match the items in
        // PaintPopup.
        return Rect{x, y, x + L.P(190), y + 5 * L.P(18) + 2};
    }

    void PaintSide(Canvas& c) const {
        c.Fill(side, Rgb(30, 40, 70));
        static const char* const items[] = {"src", "  order.c", "  order.h", "  prices.c", "tests", "  order_test.c",
                                            "docs", "  README", "build.sh"};
        for (int i = 0; i < 9; ++i) {
            TextStyle st{1.55f * L.u, items[i][0] != ' ' ? Rgb(255, 170, 60) : Rgb(215, 222, 235), false};
            int y = side.top + L.P(8) + i * L.P(19);
            if (i == 1) {
                c.Fill(Rect{side.left, y - L.P(3), side.right, y + L.P(16)}, Rgb(60, 90, 160));
                st.color = Rgb(255, 225, 90);
            }
            DrawText(c, side.left + L.P(10) + 0.4f, y + 0.1f, st, items[i]);
        }
    }

    void PaintPopup(Canvas& c) const {
        Rect r = PopupRect(popupAt);
        c.Fill(r, Rgb(150, 150, 160));
        c.Fill(Inflate(r, -1), Rgb(248, 248, 252));
        static const char* const items[] = {"o->count", "o->name", "o->price", "offsetof", "order_total"};
        for (int i = 0; i < 5; ++i) {
            int y = r.top + 1 + i * L.P(18);
            TextStyle st{1.6f * L.u, Rgb(30, 30, 40), false};
            if (i == 0) {
                c.Fill(Rect{r.left + 1, y, r.right - 1, y + L.P(18)}, Rgb(0, 100, 210));
                st.color = Rgb(255, 255, 255);
            }
            DrawText(c, r.left + L.P(8) + 0.7f, y + (L.P(18) - 7 * st.scale) / 2, st, items[i]);
        }
    }

    Layout L;
    Rect win, client, status, side, gutter, text;
    TextStyle font;
    int pitch;
    std::vector<std::string> lines, finalLines;
    int base = 0, typed = 0, frame = 0;
    bool typedNow = false, popup = false;
    std::pair<int, int> popupAt{0, 0};
};

}  // namespace

std::unique_ptr<Scene> MakeTypingScene(int width, int height) { return std::make_unique<Typing>(width, height); }
