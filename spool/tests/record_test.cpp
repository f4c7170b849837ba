// The spool record header, its validation, the packer's room and the frame-rate excess test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "spool/frame_rate.h"
#include "spool/spool_record.h"

TEST(SpoolHeader, LittleEndianLayoutAndRoundTrip) {
    const SpoolFrameHeader h = {1, 0x01020304u, 0xA0B0C0D0u, 600, 1, -2, 3, 0x7FFFFFFF, -2147483647 - 1};
    uint8_t bytes[kSpoolHeaderSize];
    EncodeSpoolHeader(h, bytes);
    const std::vector<uint8_t> expect = {1, 0, 0, 0,    4,    3,    2,    1,    0xD0, 0xC0, 0xB0, 0xA0,
                                         0x58, 2, 0, 0, 1,    0,    0,    0,    0xFE, 0xFF, 0xFF, 0xFF,
                                         3, 0, 0, 0,    0xFF, 0xFF, 0xFF, 0x7F, 0,    0,    0,    0x80};
    EXPECT_EQ(expect, std::vector<uint8_t>(bytes, bytes + kSpoolHeaderSize));
    const SpoolFrameHeader back = DecodeSpoolHeader(bytes);
    EXPECT_EQ(0, std::memcmp(&h, &back, sizeof h));
}

TEST(SpoolHeader, SizesThatFitTheFrame) {
    const uint32_t frame = 1920u * 3 * 1080;
    const struct {
        int32_t compressed;
        uint32_t raw, data;
        bool fits;
    } cases[] = {
        {0, frame, frame, true},        {0, frame, frame - 1, false}, {0, frame, frame + 1, false},
        {1, frame, 1, true},            {1, frame, frame, true},      {1, frame, frame + 1, false},
        {7, frame, 100, true},          {-1, frame, 0xFFFFFFFFu, false}, {1, frame + 4, 100, false},
        {0, 0, 0, false},               {0, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        SpoolFrameHeader h = {c.compressed, c.raw, c.data, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(c.fits, SpoolHeaderFits(h, frame)) << c.compressed << " " << c.raw << " " << c.data;
    }
}

TEST(SpoolHeader, PackRoom) {
    EXPECT_EQ(1024000u, PackRoomSize(0));
    EXPECT_EQ(1024000u, PackRoomSize(1023999));
    EXPECT_EQ(1024512u, PackRoomSize(1024000));
    EXPECT_EQ(6220800u + 512u, PackRoomSize(6220800));
}

TEST(FrameRate, PeriodRoundsDownAndIsNeverZero) {
    const struct {
        uint32_t fps, period;
    } cases[] = {{3, 333}, {5, 200}, {8, 125}, {1, 1000}, {1000, 1}, {0, 1000}, {1001, 1}, {0xFFFFFFFFu, 1}};
    for (const auto& c : cases) EXPECT_EQ(c.period, FramePeriod(c.fps)) << c.fps;
}

TEST(FrameRate, ExcessTable) {
    const struct {
        uint32_t fps, time, count;
        bool exceeds;
    } cases[] = {
        {5, 600, 5, true},   {5, 600, 4, false},  {3, 1000, 4, false}, {3, 1000, 5, true},
        {5, 0, 1, false},    {5, 0, 2, true},     {8, 124, 2, true},   {8, 125, 2, false},
        {5, 0xFFFFFFFFu, 0xFFFFFFFFu, true},      {5, 0xFFFFFFFFu, 21474837u, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.exceeds, ExceedsFrameRate(c.time, c.count, c.fps)) << c.fps << " " << c.time << " " << c.count;
}
