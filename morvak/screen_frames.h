// Generated 24-bit screen frames (bottom-up BGR rows, stride padded to 4) for the packer's tests
// and bench: flat UI, anti-aliased text, a photo area, a scrolled page.
#pragma once
#include <cstdint>
#include <vector>

namespace morvak {

enum class FrameKind { FlatUi, Text, Photo, Scrolled };

struct ScreenFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;  // bytes per row: 3 * width rounded up to 4
    std::vector<uint8_t> bytes;
};

const char* FrameKindName(FrameKind kind);
ScreenFrame MakeScreenFrame(FrameKind kind, uint32_t width, uint32_t height, uint32_t seed);

}  // namespace morvak
