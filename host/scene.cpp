#include "host/scene.h"

#include <cmath>

namespace {
const uint32_t kLoop = 20000;
}

Scene SceneAt(uint32_t ms, Programme programme) {
    Scene s{SceneKind::Slides};
    switch (programme) {
        case Programme::Page:
        case Programme::Editor:
        case Programme::Video:
            s.kind = SceneKind::Page;
            s.typedChars = programme == Programme::Editor ? TypedAtPersonsPace(ms) : static_cast<int>(TypingText().size());
            s.cursorShown = CursorOn(ms);
            s.picture = programme == Programme::Video;
            s.photoTime = s.picture ? ms / 40 * 40 : 0;
            return s;
        case Programme::Wall:
            s.kind = SceneKind::Wall;
            s.photoTime = ms / 100 * 100;
            return s;
        default:
            break;
    }
    if (programme == Programme::Typing) {
        s.kind = SceneKind::Typing;
        s.typedChars = static_cast<int>(ms % 60000 * 6 / 1000);  // 6 characters per second
        return s;
    }
    if (programme == Programme::Busy) {
        if (ms / 5000 % 2 == 0) {
            s.kind = SceneKind::Photo;
            s.photoTime = ms;
        } else {
            s.kind = SceneKind::ScrollingDocument;
            s.scrollPixels = static_cast<int>(ms % 5000 * 120 / 1000);
        }
        return s;
    }
    uint32_t t = ms % kLoop;
    if (t < 5000) {
        s.kind = SceneKind::Slides;
        s.slide = static_cast<int>(t / 2500) + 2 * static_cast<int>(ms / kLoop % 2);
    } else if (t < 10000) {
        s.kind = SceneKind::ScrollingDocument;
        s.scrollPixels = static_cast<int>((t - 5000) * 90 / 1000);  // 90 px per second
    } else if (t < 14000) {
        s.kind = SceneKind::MovingWindow;
        double u = (t - 10000) / 4000.0;
        s.windowX = u;
        s.windowY = 0.5 - 0.5 * std::cos(u * 3.14159265358979 * 2);
    } else if (t < 17000) {
        s.kind = SceneKind::Photo;
        s.photoTime = t - 14000;
    } else {
        s.kind = SceneKind::Typing;
        s.typedChars = static_cast<int>((t - 17000) * 25 / 1000);  // 25 characters per second
    }
    return s;
}

const char* SceneName(SceneKind kind) {
    switch (kind) {
        case SceneKind::Slides: return "slides";
        case SceneKind::ScrollingDocument: return "scrolling document";
        case SceneKind::MovingWindow: return "moving window";
        case SceneKind::Photo: return "photo";
        case SceneKind::Typing: return "typing";
        case SceneKind::Page: return "page";
        case SceneKind::Wall: return "wall";
    }
    return "";
}

const std::vector<std::string>& SlideLines(int slide) {
    static const std::vector<std::string> slides[4] = {
        {"Quarterly review", "- Capture costs a few probes per step", "- Only the changed band is grabbed",
         "- Frames spool to two files", "- The encoder sees dirty rectangles"},
        {"Agenda", "1. Recording pipeline", "2. Frame pacing at 3, 5 and 8 fps", "3. Key frames every second",
         "4. Questions"},
        {"Results", "Text stays sharp", "Still areas cost nothing", "Scrolling is cheap", "Every frame arrives"},
        {"Thank you", "teskhost synthetic recording", "slides - document - window - photo - typing"},
    };
    return slides[slide & 3];
}

std::string DocumentLine(int index) {
    static const char* words[] = {"the", "capture", "thread", "probes", "rows", "and", "grabs", "only", "a",
                                  "band", "while", "converter", "paces", "frames", "into", "encoder", "stage",
                                  "with", "dirty", "rectangles", "mask", "text", "sharp", "window"};
    std::string line = std::to_string(index + 1) + ". ";
    uint32_t x = static_cast<uint32_t>(index) * 2654435761u + 12345u;
    for (int w = 0; w < 9; ++w) {
        x = x * 1103515245u + 12345u;
        line += words[(x >> 16) % (sizeof words / sizeof words[0])];
        line += ' ';
    }
    return line;
}

const std::string& TypingText() {
    static const std::string text =
        "Dear team, the recording of the review is ready. Every frame of the player window was "
        "captured at the frame rate asked for, and the text stays readable.";
    return text;
}

int TypedAtPersonsPace(uint32_t ms) {
    const std::string& text = TypingText();
    const uint32_t at = ms % 60000;
    uint32_t t = 0;
    int n = 0;
    while (n < static_cast<int>(text.size())) {
        uint32_t gap = 150 + (static_cast<uint32_t>(n) * 2654435761u >> 16) % 201;
        if (n > 0 && text[static_cast<size_t>(n) - 1] == '.') gap += 700;
        if (t + gap > at) break;
        t += gap;
        ++n;
    }
    return n;
}

uint32_t TimeCodeValue(uint32_t ms) { return (ms / 100) & ((1u << kTimeCodeBits) - 1); }

int32_t ReadTimeCode(const uint8_t* image, int width, int height, int stride, int y) {
    if (y < 0 || y >= height || width < kTimeCodeWidth) return -1;
    const int x0 = width - kTimeCodeWidth;
    auto luma = [&](int stripe) {
        int x = x0 + stripe * kTimeCodeStripe + kTimeCodeStripe / 2;
        const uint8_t* p = image + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
        return (p[0] + p[1] + p[2]) / 3;
    };
    if (luma(0) < 160 || luma(kTimeCodeBits + 1) < 160) return -1;
    int32_t v = 0;
    for (int i = 0; i < kTimeCodeBits; ++i) v = (v << 1) | (luma(i + 1) >= 128 ? 1 : 0);
    return v;
}

void PaintPhoto(uint8_t* bgr, int stride, int w, int h, uint32_t ms) {
    double t = ms / 1000.0;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bgr + static_cast<size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            double u = x / 40.0, v = y / 33.0;
            double a = std::sin(u + t * 1.3) + std::sin(v * 1.2 - t * 0.7) + std::sin((u + v) * 0.6 + t);
            uint32_t n = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
                         (ms / 200 * 83492791u);
            int grain = static_cast<int>((n >> 13) % 17) - 8;
            auto clamp = [](double c) { return static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
            row[3 * x + 0] = clamp(110 + 60 * std::sin(a * 1.1 + 2.0) + grain);
            row[3 * x + 1] = clamp(120 + 70 * std::sin(a * 0.9 + 1.0) + grain);
            row[3 * x + 2] = clamp(140 + 80 * std::sin(a * 0.8) + grain);
        }
    }
}

int PageLineTop(int i) { return 8 + i * kPageLinePitch + i / kPageParagraph * kPageLinePitch; }

int PageScroll(uint32_t ms) {
    const uint32_t cycle = ms / 2500, at = ms % 2500;
    int lines = static_cast<int>(cycle) * 15;
    for (uint32_t j = 0; j < 5 && j * 300 <= at; ++j) lines += static_cast<int>(j) + 1;
    return lines * kPageLinePitch;
}
