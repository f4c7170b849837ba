// Exp-Golomb codes (9.1): the bits BitWriter writes for ue(v) / se(v), and the lengths the cost
// helpers give for them, from the smallest values to the largest a 32-bit code can carry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bitwriter.h"

namespace {

// The written bits as a string of '0' and '1', without the trailing bits.
std::string Bits(const kv::BitWriter& bw, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += ((bw.Bytes()[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

TEST(ExpGolomb, UeCodesAndTheirLengths) {
    const struct {
        uint32_t v;
        const char* bits;
    } cases[] = {{0, "1"}, {1, "010"}, {2, "011"}, {3, "00100"}, {6, "00111"}, {7, "0001000"},
                 {254, "000000011111111"}, {255, "00000000100000000"}};
    for (const auto& c : cases) {
        kv::BitWriter bw;
        bw.Ue(c.v);
        bw.TrailingBits();
        EXPECT_EQ(c.bits, Bits(bw, std::string(c.bits).size())) << c.v;
        EXPECT_EQ(static_cast<int>(std::string(c.bits).size()), kv::UeBits(c.v)) << c.v;
    }
    EXPECT_EQ(63, kv::UeBits(0x7FFFFFFFu));  // 2^31: 31 zeros, then 32 bits
    EXPECT_EQ(63, kv::UeBits(0xFFFFFFFEu));
    EXPECT_EQ(65, kv::UeBits(0xFFFFFFFFu));  // v + 1 = 2^32
}

TEST(ExpGolomb, SeMapsToUe) {
    // se(v): k > 0 codes as ue(2k - 1), k <= 0 as ue(-2k).
    const struct {
        int32_t v;
        uint32_t ue;
    } cases[] = {{0, 0}, {1, 1}, {-1, 2}, {2, 3}, {-2, 4}, {100, 199}, {-100, 200}};
    for (const auto& c : cases) {
        kv::BitWriter a, b;
        a.Se(c.v);
        a.TrailingBits();
        b.Ue(c.ue);
        b.TrailingBits();
        EXPECT_EQ(a.Bytes(), b.Bytes()) << c.v;
        EXPECT_EQ(kv::UeBits(c.ue), kv::SeBits(c.v)) << c.v;
    }
}

}  // namespace
