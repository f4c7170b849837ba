// Generated test images with known block labels: text on flat colour (plain and anti-aliased),
// UI panels with icons, flat areas, photo-like noise textures and smooth gradients, alone or
// laid out as a mixed screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvik::testing {

enum class Content : uint8_t { Flat, Text, SmoothText, Ui, Photo, Gradient };
bool IsSyntheticContent(Content c);
const char* ContentName(Content c);

// 32-bit pixels (blue, green, red, 0), bottom row first, rows width * 4 bytes apart; addressed
// top-down like the screen.
struct Image {
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {}
    uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(height - 1 - y) * width + x) * 4]; }
    int width, height;
    std::vector<uint8_t> pixels;
};

// An image and the content of each 16 x 16 block (laid from the top-left, top-down, row by row).
struct Scene {
    Scene(int w, int h) : image(w, h), blocksX((w + 15) / 16), blocksY((h + 15) / 16) {}
    Image image;
    int blocksX, blocksY;
    std::vector<Content> blocks;
};

// Fills the rectangle (x, y, w, h; top-down) of the image with one kind of content.
void PaintContent(Image& image, int x, int y, int w, int h, Content content, uint32_t seed);

// The whole image of one content.
Scene MakeUniformScene(int w, int h, Content content, uint32_t seed);

// A screen split into rectangles on the 16-pixel grid, each of one content.
Scene MakeMixedScreen(int w, int h, uint32_t seed);

// Per content, the scene's blocks and those whose mask value (read at the block's top-left pixel;
// mask bottom row first, rows width bytes apart) is 1 exactly when the content is synthetic.
struct Agreement {
    static constexpr int kContents = 6;
    int agree[kContents] = {}, total[kContents] = {};
    void Add(const Scene& scene, const uint8_t* mask);
    double Share() const;  // agreeing blocks over all blocks
};

// Agreement share of one scene's mask.
double BlockAgreement(const Scene& scene, const uint8_t* mask);

}  // namespace halvik::testing
