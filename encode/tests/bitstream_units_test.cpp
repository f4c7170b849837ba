#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "encode/bitstream_units.h"
#include "encode/unit_writer.h"

namespace {
BitstreamInfo Info(const uint8_t* data, int32_t count, const uint32_t* lengths, uint8_t b17, uint8_t b18,
                   uint8_t b19, uint8_t b21) {
    BitstreamInfo info = {};
    info.pData = data;
    info.nUnits = count;
    info.pUnitLengths = lengths;
    info.nSliceUnits = b17;
    info.nFrameType = b18;
    info.nReason = b19;
    info.bParameterSets = b21;
    return info;
}

std::vector<std::pair<size_t, uint32_t>> Units(const BitstreamInfo& info, bool& delivered) {
    std::vector<std::pair<size_t, uint32_t>> units;
    delivered = ForEachUnit(info, [&](const uint8_t* p, uint32_t n) { units.push_back({size_t(p - info.pData), n}); });
    return units;
}
}  // namespace

TEST(BitstreamUnits, EachUnitStartsWhereThePreviousEnd) {
    static const uint8_t data[914] = {};
    const uint32_t lengths[] = {10, 4, 0, 900};
    bool delivered = false;
    const auto units = Units(Info(data, 4, lengths, 0, 2, 0, 0), delivered);
    EXPECT_TRUE(delivered);
    const std::vector<std::pair<size_t, uint32_t>> expect = {{0, 10}, {10, 4}, {14, 0}, {14, 900}};
    EXPECT_EQ(expect, units);
}

TEST(BitstreamUnits, EmptyOrIncompleteDescriptorDeliversNothing) {
    static const uint8_t data[4] = {};
    const uint32_t lengths[] = {4};
    const BitstreamInfo cases[] = {
        Info(nullptr, 1, lengths, 0, 0, 0, 0), Info(data, 1, nullptr, 0, 0, 0, 0),
        Info(data, 0, lengths, 0, 0, 0, 0),    Info(data, -1, lengths, 0, 0, 0, 0),
    };
    for (const auto& info : cases) {
        bool delivered = true;
        EXPECT_TRUE(Units(info, delivered).empty());
        EXPECT_FALSE(delivered);
    }
}

TEST(BitstreamUnits, ResultRule) {
    const struct {
        int32_t count;
        uint8_t b17, b18, b19, b21;
        int32_t result;
    } cases[] = {
        {3, 1, 0, 0, 1, 0},       // parameter sets lead a one-slice frame
        {4, 2, 0, 7, 1, 0},       // byte 19 does not matter there
        {3, 1, 0xFF, 3, 0, 0},    // not coded: rate limit
        {1, 0, 0xFF, 3, 1, 0},
        {3, 2, 0, 0, 1, 1},       // count is not byte 17 + 2
        {3, 1, 0, 0, 0, 1},       // byte 21 is not 1
        {3, 1, 2, 0, 1, 1},       // byte 18 is not 0
        {3, 1, 0xFF, 2, 1, 1},    // not coded for another reason
        {3, 1, 0xFE, 3, 1, 1},
        {2, 0, 0, 0, 1, 0},       // parameter sets alone
        {3, 255, 0, 0, 1, 1},     // 255 + 2 is not 3
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, BitstreamResult(Info(nullptr, c.count, nullptr, c.b17, c.b18, c.b19, c.b21)))
            << c.count << " " << int(c.b17) << " " << int(c.b18) << " " << int(c.b19) << " " << int(c.b21);
}

TEST(UnitWriter, ShortWritesAreCompleted) {
    std::vector<uint8_t> unit(1000);
    for (size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<uint8_t>(i * 31);
    std::vector<uint8_t> out;
    uint32_t calls = 0;
    const uint32_t error = WriteFully(unit.data(), 1000, [&](const uint8_t* p, uint32_t n) {
        ++calls;
        const uint32_t take = std::min<uint32_t>(n, 7 + calls * 30);  // always short of the rest
        out.insert(out.end(), p, p + take);
        return WriteResult{take, 0};
    });
    EXPECT_EQ(0u, error);
    EXPECT_EQ(unit, out);
    EXPECT_GT(calls, 1u);
}

TEST(UnitWriter, StopsAtTheFirstFailureOrAWriteThatMakesNoProgress) {
    const struct {
        WriteResult second;
        uint32_t error;
    } cases[] = {{{0, 112}, 112}, {{0, 5}, 5}, {{0, 0}, kWriteMadeNoProgress}};
    for (const auto& c : cases) {
        uint8_t unit[100] = {};
        uint32_t calls = 0;
        const uint32_t error = WriteFully(unit, 100, [&](const uint8_t*, uint32_t n) {
            return ++calls == 1 ? WriteResult{40, 0} : c.second;
        });
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(2u, calls);
    }
}

