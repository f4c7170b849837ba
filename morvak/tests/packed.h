// Test helpers: pack and unpack through buffers of exactly the allowed size, so that the
// sanitizers of the native build catch any access beyond them.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "morvak/pack.h"

namespace morvak::test {

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng() >> 24);
    return v;
}

// The packed bytes, or nothing when Pack gives up. Pack gets exactly len - 1 bytes of room.
inline std::optional<std::vector<uint8_t>> PackExact(const std::vector<uint8_t>& raw) {
    const uint32_t len = static_cast<uint32_t>(raw.size());
    std::vector<uint8_t> room(len > 0 ? len - 1 : 0);
    uint32_t packed = 0xdeadbeef;
    if (!Pack(raw.data(), len, room.data(), &packed)) return std::nullopt;
    EXPECT_LT(packed, len);
    room.resize(packed);
    return room;
}

// Unpacks from a copy of exactly the packed bytes into exactly len bytes; empty on failure.
inline std::vector<uint8_t> UnpackExact(const std::vector<uint8_t>& packed, size_t len) {
    const std::vector<uint8_t> in(packed);
    std::vector<uint8_t> out(len);
    if (!Unpack(in.data(), in.size(), out.data(), static_cast<uint32_t>(len))) {
        ADD_FAILURE() << "unpack failed";
        return {};
    }
    return out;
}

}  // namespace morvak::test
