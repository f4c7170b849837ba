// Deterministic synthetic screen content for the tests: frames (top-down BGR24) with the exact
// rectangles that changed, in several rectangle styles.
#pragma once
#include <cstdint>
#include <vector>

#include "kivostra.h"

namespace kvtest {

enum class Content {
    Ui,      // text typed, a window dragged, a corner box blinking
    Static,  // the first frame, then nothing changes
    Full,    // every pixel changes every frame (scrolling gradient and text)
    Noise,   // random pixels every frame
    Scroll,  // a page of text scrolled up by 37 rows per frame
    Drag,    // a window of text dragged by (29, 13) samples per frame over a still background
    StillNoise,  // random pixels in the first frame, then nothing changes
    Pause,       // a video (random pixels over the top three quarters) that pauses after 8 frames
    Redrawn,     // a soft picture redrawn every frame, each sample off by at most one (a photo re-rendered)
    PagePhoto,   // a page of small text beside a grainy photo, drawn once, then nothing changes
};

enum class RectStyle {
    Exact,        // the changed rectangles as drawn
    Full,         // one rectangle covering the picture
    ManySmall,    // each changed rectangle cut into 4x4 tiles
    Overlapping,  // each rectangle plus a larger copy reaching beyond the picture
};

struct Frame {
    std::vector<uint8_t> bgr;   // top-down, width * 3 bytes per row
    std::vector<KvRect> rects;  // empty: nothing changed
};

class Scene {
public:
    Scene(int width, int height, Content content, RectStyle style, uint32_t seed = 1);
    const Frame& Next();  // the next frame (the first one is wholly new)

private:
    uint32_t Rand();
    void Fill(int x, int y, int w, int h, uint8_t b, uint8_t g, uint8_t r);
    void Glyph(int x, int y);
    void Mark(int l, int t, int r, int b);
    void DrawBackground(int shift);
    void DrawPage(int x0, int y0, int w, int h, int scroll);
    void DrawPhoto(int x0, int y0, int w, int h);

    int m_w, m_h;
    Content m_content;
    RectStyle m_style;
    uint32_t m_seed;
    int m_index = 0;
    int m_cursorX = 2, m_cursorY = 2;
    int m_boxX = 3, m_boxY = 3;
    Frame m_frame;
    std::vector<KvRect> m_drawn;
};

// Builds the bottom-up canvas the contract describes (rows padded to 4 bytes).
std::vector<uint8_t> BottomUpCanvas(const std::vector<uint8_t>& topDown, int width, int height);

// The rectangle list with its KvRegionHeader in front, as the encoder receives it. An empty list
// becomes the one all-zero rectangle.
struct Region {
    std::vector<uint8_t> bytes;
    const KvRect* Rects() const { return reinterpret_cast<const KvRect*>(bytes.data() + sizeof(KvRegionHeader)); }
    int Count() const { return static_cast<int>((bytes.size() - sizeof(KvRegionHeader)) / sizeof(KvRect)); }
};
Region MakeRegion(const std::vector<KvRect>& rects, int width, int height);

}  // namespace kvtest
