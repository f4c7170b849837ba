// Exp-Golomb codes (9.1): the bits BitWriter writes for ue(v) / se(v), and the lengths the cost
// helpers give for them, from the smallest values to the largest a 32-bit code can carry; the
// NAL unit wrapper's emulation prevention.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// NAL wrapping: start code, header byte, and a 0x03 before every byte 0..3 that follows two zero
// bytes (counting restarts after an inserted 0x03), plus one after a final zero byte.
TEST(NalUnit, EmulationPrevention) {
    using Bytes = std::vector<uint8_t>;
    const struct {
        Bytes rbsp, escaped;
    } cases[] = {
        {{}, {}},
        {{0x12, 0x34}, {0x12, 0x34}},
        {{0, 0, 0}, {0, 0, 3, 0, 3}},
        {{0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4}, {0, 0, 3, 1, 0, 0, 3, 2, 0, 0, 3, 3, 0, 0, 4}},
        {{0, 0, 0, 0, 0, 0}, {0, 0, 3, 0, 0, 3, 0, 0, 3}},
        {{5, 0, 0, 5, 0, 9, 0, 0, 0, 0, 7}, {5, 0, 0, 5, 0, 9, 0, 0, 3, 0, 0, 7}},
        {{0xFF, 0, 0xFF, 0, 0, 0xFF}, {0xFF, 0, 0xFF, 0, 0, 0xFF}},
    };
    for (const auto& c : cases) {
        Bytes out = {0xAA};  // appended after what is there
        kv::AppendNal(out, 3, 5, c.rbsp);
        Bytes want = {0xAA, 0, 0, 0, 1, 0x65};
        want.insert(want.end(), c.escaped.begin(), c.escaped.end());
        EXPECT_EQ(want, out) << c.rbsp.size() << " bytes";
    }
    // A long run without zero bytes around one escape.
    Bytes rbsp(1000, 0x80), want(rbsp);
    rbsp[500] = rbsp[501] = 0;
    rbsp[502] = 1;
    want = Bytes{0, 0, 0, 1, 0x41};
    want.insert(want.end(), rbsp.begin(), rbsp.begin() + 502);
    want.push_back(3);
    want.insert(want.end(), rbsp.begin() + 502, rbsp.end());
    Bytes out;
    kv::AppendNal(out, 2, 1, rbsp);
    EXPECT_EQ(want, out);
}

}  // namespace
