// Layout constants and byte helpers shared by the packer and the unpacker (see pack.h).
#pragma once
#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the packed layout is read little-endian");

namespace morvak::format {

constexpr uint8_t kMagic[4] = {'M', 'V', 'K', '1'};
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kPixel = 3;  // distance of the pixel to the left
constexpr uint32_t kShortMax = 7;  // a 3-bit count of 7 continues in a varint
constexpr uint32_t kMaxVarint = 5;

enum Kind : uint32_t { kStride = 0, kLeftPixel = 1, kRepeat = 2, kExplicit = 3 };

inline uint8_t Token(uint32_t lit, uint32_t kind, uint32_t match) {
    return static_cast<uint8_t>(lit << 5 | kind << 3 | match);
}

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace morvak::format
