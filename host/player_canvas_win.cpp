#include "host/player_canvas_win.h"

#include <algorithm>
#include <cstdio>
#include <string>


namespace {

const int kTitleBar = 28;
const int kSeekBar = 36;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

HFONT MakeFont(int height, int weight) {
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

}  // namespace

PlayerCanvas::PlayerCanvas(int width, int height, Programme programme)
    : width_(width),
      height_(height),
      programme_(programme),
      picture_(width, height),
      stride_(picture_.stride()),
      dc_(picture_.dc()),
      bits_(picture_.bits()) {
    if (!bits_) return;
    SetBkMode(dc_, TRANSPARENT);
    big_ = MakeFont(30, FW_BOLD);
    body_ = MakeFont(19, FW_NORMAL);
    small_ = MakeFont(14, FW_NORMAL);
    // Two seconds of pictures, painted before the recording plays.
    if (programme == Programme::Video)
        clip_.reset(new PictureClip(width / 4, width / 4 * 9 / 16, 50, 40));
    else if (programme == Programme::Wall)
        clip_.reset(new PictureClip((width + 1) / 2, (height - kTitleBar - kSeekBar + 1) / 2, 20, 100));
}

PlayerCanvas::~PlayerCanvas() {
    for (HFONT f : {big_, body_, small_})
        if (f) DeleteObject(f);
}

void PlayerCanvas::Text(int x, int y, HFONT font, COLORREF colour, const wchar_t* text, int count) {
    SelectObject(dc_, font);
    SetTextColor(dc_, colour);
    TextOutW(dc_, x, y, text, count < 0 ? static_cast<int>(wcslen(text)) : count);
}

void PlayerCanvas::Box(int l, int t, int r, int b, COLORREF colour) {
    RECT rc = {l, t, r, b};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc_, &rc, brush);
    DeleteObject(brush);
}

void PlayerCanvas::Render(uint32_t ms, uint32_t totalMs) {
    if (programme_ == Programme::Still && ms > 1000) ms = 1000;  // nothing changes after the first second
    // The clock, the counter and the scrolled page change nothing but their code or their page.
    const bool still = programme_ == Programme::Clock || programme_ == Programme::Counter;
    const bool onlyContent = still || programme_ == Programme::Scroll;
    // The everyday programmes carry no time code: their seek bar moves once a second.
    const bool everyday = programme_ == Programme::Page || programme_ == Programme::Editor ||
                          programme_ == Programme::Video || programme_ == Programme::Wall;
    Box(0, 0, width_, kTitleBar, RGB(32, 48, 96));
    Text(10, 6, small_, RGB(255, 255, 255), L"teskhost player - synthetic recording");
    if (programme_ == Programme::Scroll)
        PaintPage(ms, kTitleBar, height_ - kSeekBar);
    else
        PaintContent(still ? 0 : ms, kTitleBar, height_ - kSeekBar);
    PaintSeekBar(onlyContent ? 0 : everyday ? SeekBarTime(ms) : ms, totalMs);
    if (programme_ == Programme::Clock)
        PaintTimeCode(ms, ClockLabelTop(height_), ClockLabelTop(height_) + kClockRows, kTimeCodeStripe);
    else if (programme_ == Programme::Counter)
        PaintTimeCode(ms, 0, height_, kCounterStripe);
    else if (programme_ != Programme::Scroll && !everyday)
        PaintTimeCode(ms, 0, height_, kTimeCodeStripe);
    GdiFlush();
}

void PlayerCanvas::PaintTimeCode(uint32_t ms, int top, int bottom, int stripe) {
    const int x0 = width_ - (kTimeCodeBits + 2) * stripe;
    uint32_t v = TimeCodeValue(ms);
    for (int i = 0; i < kTimeCodeBits + 2; ++i) {
        bool white = i == 0 || i == kTimeCodeBits + 1 || ((v >> (kTimeCodeBits - i)) & 1u);
        Box(x0 + i * stripe, top, x0 + (i + 1) * stripe, bottom, white ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
}

void PlayerCanvas::PaintPage(uint32_t ms, int top, int bottom) {
    Box(0, top, width_, bottom, RGB(255, 255, 255));
    const int offset = PageScroll(ms);
    // Boxes of a line, cut to the content area.
    auto clipped = [&](int l, int t, int r, int b, COLORREF c) {
        if (t < top) t = top;
        if (b > bottom) b = bottom;
        if (t < b) Box(l, t, r, b, c);
    };
    for (int i = 0;; ++i) {
        const int y = top + PageLineTop(i) - offset;
        if (y >= bottom) break;
        if (y + kPageLineHeight <= top) continue;
        const int b = y + kPageLineHeight;
        clipped(kPageCodeX, y, kPageCodeX + kPageCodeStripe, b, RGB(0, 0, 0));
        for (int bit = 0; bit < kPageCodeBits; ++bit) {
            if (!((i >> (kPageCodeBits - 1 - bit)) & 1)) continue;
            const int x = kPageCodeX + (bit + 1) * kPageCodeStripe;
            clipped(x, y, x + kPageCodeStripe, b, RGB(0, 0, 0));
        }
        // Words of a few lengths, different on every line.
        int x = kPageCodeX + (kPageCodeBits + 2) * kPageCodeStripe + 8;
        for (int w = 0; x < width_ - 20; ++w) {
            const int len = 12 + (i * 7 + w * 13) % 40;
            clipped(x, y + 1, std::min(x + len, width_ - 20), b - 1, RGB(90, 90, 90));
            x += len + 7;
        }
    }
}

void PlayerCanvas::PaintSeekBar(uint32_t ms, uint32_t totalMs) {
    int top = height_ - kSeekBar;
    Box(0, top, width_, height_, RGB(40, 40, 40));
    int l = 12, r = width_ - 190, t = top + 14, bt = top + 22;
    Box(l, t, r, bt, RGB(90, 90, 90));
    uint32_t shown = ms < totalMs ? ms : totalMs;
    int fill = totalMs ? static_cast<int>(static_cast<int64_t>(r - l) * shown / totalMs) : 0;
    Box(l, t, l + fill, bt, RGB(220, 60, 60));
    wchar_t label[64];
    swprintf(label, 64, L"%02u:%02u.%u / %02u:%02u", ms / 60000, ms / 1000 % 60, ms / 100 % 10, totalMs / 60000,
             totalMs / 1000 % 60);
    Text(width_ - 170, top + 9, small_, RGB(230, 230, 230), label);
}

void PlayerCanvas::PaintContent(uint32_t ms, int top, int bottom) {
    Scene s = SceneAt(ms, programme_);
    int h = bottom - top;
    switch (s.kind) {
        case SceneKind::Slides: {
            static const COLORREF backs[4] = {RGB(255, 255, 255), RGB(225, 238, 255), RGB(255, 248, 220),
                                              RGB(30, 30, 40)};
            static const COLORREF inks[4] = {RGB(20, 20, 20), RGB(10, 40, 120), RGB(120, 40, 0), RGB(240, 240, 240)};
            int k = s.slide & 3;
            Box(0, top, width_, bottom, backs[k]);
            const auto& lines = SlideLines(k);
            Text(40, top + 30, big_, RGB(200, 30, 30), Wide(lines[0]).c_str());
            for (size_t i = 1; i < lines.size(); ++i)
                Text(60, top + 50 + static_cast<int>(i) * 34, body_, inks[k], Wide(lines[i]).c_str());
            break;
        }
        case SceneKind::ScrollingDocument: {
            Box(0, top, width_, bottom, RGB(250, 250, 250));
            const int lineHeight = 24;
            int first = s.scrollPixels / lineHeight;
            for (int i = first; i <= first + h / lineHeight + 1; ++i) {
                int y = top + 8 + i * lineHeight - s.scrollPixels;
                if (y < top - lineHeight || y > bottom) continue;
                COLORREF ink = i % 7 == 0 ? RGB(0, 90, 200) : RGB(25, 25, 25);
                Text(30, y, body_, ink, Wide(DocumentLine(i)).c_str());
            }
            Box(0, top, width_, top + 2, RGB(180, 180, 180));
            break;
        }
        case SceneKind::MovingWindow: {
            Box(0, top, width_, bottom, RGB(0, 110, 120));
            int ww = width_ / 3, wh = h / 3;
            int x = static_cast<int>(s.windowX * (width_ - ww)), y = top + static_cast<int>(s.windowY * (h - wh));
            Box(x + 6, y + 6, x + ww + 6, y + wh + 6, RGB(0, 70, 80));  // shadow
            Box(x, y, x + ww, y + wh, RGB(240, 240, 240));
            Box(x, y, x + ww, y + 24, RGB(40, 90, 200));
            Text(x + 8, y + 4, small_, RGB(255, 255, 255), L"Notes - moving window");
            size_t fit = static_cast<size_t>(ww / 8);  // keep the lines inside the window
            for (int i = 0; i < 4; ++i)
                Text(x + 10, y + 34 + i * 22, small_, RGB(30, 30, 30), Wide(DocumentLine(i).substr(0, fit)).c_str());
            break;
        }
        case SceneKind::Photo: {
            Box(0, top, width_, bottom, RGB(20, 20, 20));
            int pw = width_ * 6 / 10, ph = h * 6 / 10, px = (width_ - pw) / 2, py = top + (h - ph) / 2;
            PaintPhoto(bits_ + static_cast<size_t>(py) * stride_ + static_cast<size_t>(px) * 3, stride_, pw, ph,
                       s.photoTime / 100 * 100);
            Text(px, py + ph + 8, small_, RGB(220, 220, 220), L"photo-like clip, 10 pictures per second");
            break;
        }
        case SceneKind::Page:
            PaintDocument(s, top, bottom);
            break;
        case SceneKind::Wall:
            if (clip_) clip_->Draw(dc_, 0, top, width_, h, s.photoTime);
            break;
        case SceneKind::Typing: {
            Box(0, top, width_, bottom, RGB(255, 255, 255));
            Box(0, top, width_, top + 30, RGB(235, 235, 235));
            Text(10, top + 6, small_, RGB(60, 60, 60), L"File   Edit   View   Help");
            const std::string& text = TypingText();
            int n = s.typedChars < static_cast<int>(text.size()) ? s.typedChars : static_cast<int>(text.size());
            std::wstring typed = Wide(text.substr(0, static_cast<size_t>(n)));
            const int perLine = 60;
            int lines = 0;
            for (int off = 0; off < static_cast<int>(typed.size()); off += perLine, ++lines)
                Text(30, top + 50 + lines * 26, body_, RGB(10, 10, 10), typed.c_str() + off,
                     static_cast<int>(typed.size()) - off < perLine ? static_cast<int>(typed.size()) - off : perLine);
            break;
        }
    }
}

void PlayerCanvas::PaintDocument(const Scene& s, int top, int bottom) {
    Box(0, top, width_, bottom, RGB(255, 255, 255));
    Box(0, top, width_, top + 30, RGB(235, 235, 235));
    Text(10, top + 6, small_, RGB(60, 60, 60), L"File   Edit   View   Insert   Format   Help");
    const int lineHeight = 26, left = 60;
    int y = top + 50;
    for (int i = 0; i < 24 && y + lineHeight < bottom; ++i, y += lineHeight) {
        if (i % 6 == 5) continue;  // a blank line between paragraphs
        Text(left, y, body_, RGB(25, 25, 25), Wide(DocumentLine(i)).c_str());
    }
    // The typed paragraph, 60 characters a line, and the cursor after its last character.
    const std::string& text = TypingText();
    const int n = std::min(s.typedChars, static_cast<int>(text.size()));
    const std::wstring typed = Wide(text.substr(0, static_cast<size_t>(n)));
    const int perLine = 60;
    const int lines = std::max(1, (n + perLine - 1) / perLine);
    for (int l = 0; l < lines; ++l) {
        const int count = std::min(perLine, n - l * perLine);
        if (count > 0) Text(left, y + l * lineHeight, body_, RGB(10, 10, 10), typed.c_str() + l * perLine, count);
    }
    const int last = (lines - 1) * perLine;
    SIZE extent = {0, 0};
    SelectObject(dc_, body_);
    GetTextExtentPoint32W(dc_, typed.c_str() + last, n - last, &extent);
    const int x = left + extent.cx;
    y += (lines - 1) * lineHeight;
    if (s.cursorShown) Box(x + 1, y + 1, x + 3, y + 22, RGB(0, 0, 0));
    if (!s.picture || !clip_) return;
    // A picture a quarter of the window wide, 16:9, right of the text, with a caption.
    const int pw = width_ / 4, ph = pw * 9 / 16, px = width_ - pw - 60, py = top + 80;
    if (py + ph + 30 > bottom) return;
    clip_->Draw(dc_, px, py, pw, ph, s.photoTime);
    Text(px, py + ph + 8, small_, RGB(60, 60, 60), L"clip - 25 pictures per second");
}

void PlayerCanvas::Present(HWND hwnd) const {
    HDC wdc = GetDC(hwnd);
    BitBlt(wdc, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
    GdiFlush();
    ReleaseDC(hwnd, wdc);
}
