// Layout constants and byte helpers shared by the packer and the unpacker (see pack.h).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the packed layout is read little-endian");

namespace morvak::format {

constexpr uint8_t kMagic[4] = {'M', 'V', 'K', '1'};
constexpr uint32_t kMinMatch = 4;
constexpr uint32_t kPixel = 3;  // distance of the pixel to the left
constexpr uint32_t kLitShort = 3;  // token counts at their maximum continue in a varint
constexpr uint32_t kMatchShort = 15;
constexpr uint32_t kMaxVarint = 5;

enum Kind : uint32_t { kStride = 0, kLeftPixel = 1, kColumn = 2, kExplicit = 3 };

// Token byte: LL KK MMMM (literal count, kind, match length - kMinMatch).
inline uint8_t Token(uint32_t lit, uint32_t kind, uint32_t match) {
    return static_cast<uint8_t>(lit << 6 | kind << 4 | match);
}
inline uint32_t TokenLit(uint32_t t) { return t >> 6; }
inline uint32_t TokenKind(uint32_t t) { return (t >> 4) & 3; }
inline uint32_t TokenMatch(uint32_t t) { return t & 15; }

// The distance of the last explicit or column match at each 16-byte band of a row: the rows of
// a glyph or icon copied from elsewhere repeat the distance the row before used. Packer and
// unpacker keep it in step through the same calls; without a stride it is one repeat distance.
class ColumnDistances {
public:
    explicit ColumnDistances(uint32_t stride) : stride_(stride), dist_(stride / kBand + 1, 0) {}

    uint32_t Get() const { return dist_[col_ / kBand]; }

    // Records the distance of a match of len bytes starting at the current column.
    void Set(uint32_t dist, uint64_t len) {
        const uint32_t first = col_ / kBand;
        uint32_t last = stride_ == 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(col_ + len - 1, stride_ - 1) / kBand);
        last = std::min(last, first + kMaxBands - 1);
        for (uint32_t b = first; b <= last; ++b) dist_[b] = dist;
    }

    void Advance(uint64_t n) {
        if (stride_ == 0) return;
        const uint64_t col = col_ + n;
        col_ = static_cast<uint32_t>(col < stride_ ? col : col % stride_);
    }

private:
    static constexpr uint32_t kBand = 16;
    static constexpr uint32_t kMaxBands = 4;
    uint32_t stride_;
    uint32_t col_ = 0;
    std::vector<uint32_t> dist_;
};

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
