// Frame composition as the encoder double sees it: canvas, rectangle list and mask plane.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "encode/h264_tesk_encode_win.h"
#include "encode/tests/stage_fixture_win.h"
#include "encode/win_owner_win.h"

using namespace doubles;

namespace {

struct Encode {
    EncodeRecord head;
    std::vector<KvRect> rects;
    std::string mask;
};

std::vector<Encode> Encodes(const StageFolder& folder) {
    std::vector<Encode> out;
    for (const Record& r : folder.EncoderRecords(REC_ENCODE)) {
        Encode e;
        e.head = r.As<EncodeRecord>();
        for (uint32_t i = 0; i < e.head.nCount; ++i) e.rects.push_back(r.As<KvRect>(sizeof(EncodeRecord) + 16 * i));
        e.mask = r.payload.substr(sizeof(EncodeRecord) + 16 * e.head.nCount);
        out.push_back(e);
    }
    return out;
}

bool operator==(const KvRect& a, const KvRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A loaded and configured stage with a fresh canvas, as the instance's start step leaves it.
struct ReadyStage {
    StageFolder folder;
    CH264TeskEncode stage;
    ReadyStage(int32_t w, int32_t h) {
        EXPECT_EQ(1, stage.Load(folder.File(L"out.h264").c_str()));
        EXPECT_EQ(1, stage.Configure(w, h, 5));
        EXPECT_EQ(1, stage.SetupCanvas(w, h));
    }
    int32_t Push(Picture& frame, std::initializer_list<RECT> rects) {
        CRegionOwner region;
        region.reset(MakeRegion(rects));
        return stage.PushFrame(frame.w, frame.h, frame.bytes.data(), region.get());
    }
};

}  // namespace

TEST(StageFrames, FirstEncodeCoversTheFreshCanvasAndBandsChangeOnlyThemselves) {
    const int32_t w = 301, h = 20;
    ReadyStage s(w, h);
    Picture expect = Picture::Fresh(w, h);
    EXPECT_TRUE(Encodes(s.folder).empty()) << "nothing is encoded before the first push";

    Picture first = Picture::Pattern(w, h, 1);
    const RECT corner = {10, 2, 40, 6};
    ASSERT_EQ(1, s.Push(first, {corner}));
    expect.CopyRect(first, corner);
    Picture second = Picture::Pattern(w, h, 2);
    const RECT band = {0, 11, w, 15};
    ASSERT_EQ(1, s.Push(second, {band}));
    expect.CopyRect(second, band);

    const auto encodes = Encodes(s.folder);
    ASSERT_EQ(2u, encodes.size());
    // First push: the whole canvas is dirty; outside the pushed corner it still shows the fill.
    EXPECT_EQ(w, encodes[0].head.nWidth);
    EXPECT_EQ(h, encodes[0].head.nHeight);
    EXPECT_EQ(304, encodes[0].head.nAlignedWidth);
    EXPECT_EQ(32u, encodes[0].head.dwHeaderSize);
    ASSERT_EQ(1u, encodes[0].rects.size());
    EXPECT_TRUE(encodes[0].rects[0] == (KvRect{0, 0, w, h}));
    Picture afterFirst = Picture::Fresh(w, h);
    afterFirst.CopyRect(first, corner);
    EXPECT_EQ(afterFirst.Hash(), encodes[0].head.canvasHash);
    // Second push: only the band is dirty and only the band changed.
    ASSERT_EQ(1u, encodes[1].rects.size());
    EXPECT_TRUE(encodes[1].rects[0] == (KvRect{band.left, band.top, band.right, band.bottom}));
    EXPECT_EQ(expect.Hash(), encodes[1].head.canvasHash);
    EXPECT_EQ(0, std::memcmp(expect.bytes.data(), s.stage.m_pCanvas.get(), expect.bytes.size()));

    // Mask calls: the whole canvas, then the band, each with the pixels as the canvas held them.
    const auto calls = s.folder.MaskRecords();
    ASSERT_EQ(2u, calls.size());
    const auto whole = calls[0].As<MaskCallRecord>(), strip = calls[1].As<MaskCallRecord>();
    EXPECT_EQ(w, whole.nWidth);
    EXPECT_EQ(h, whole.nHeight);
    EXPECT_EQ(afterFirst.RectHash32({0, 0, w, h}), whole.pixelHash);
    EXPECT_EQ(w, strip.nWidth);
    EXPECT_EQ(4, strip.nHeight);
    EXPECT_EQ(expect.RectHash32(band), strip.pixelHash);
}

TEST(StageFrames, MaskPlaneTakesOnlyTheMasksAnsweredNonZero) {
    const int32_t w = 24, h = 12;
    ReadyStage s(w, h);
    // Call 0: the first (whole-canvas) encode; calls 1 and 2: the two rectangles of the next push.
    s.folder.SetMaskAnswers({{0, 0x11}, {0, 0x22}, {1, 0x5A}});
    Picture frame = Picture::Pattern(w, h, 3);
    ASSERT_EQ(1, s.Push(frame, {{0, 0, w, h}}));
    const RECT a = {2, 1, 9, 4}, b = {12, 6, 20, 11};
    Picture next = Picture::Pattern(w, h, 4);
    ASSERT_EQ(1, s.Push(next, {a, b}));

    const auto encodes = Encodes(s.folder);
    ASSERT_EQ(2u, encodes.size());
    EXPECT_EQ(std::string(size_t(w) * h, '\0'), encodes[0].mask) << "answer 0 leaves the plane as set up";
    ASSERT_EQ(2u, encodes[1].rects.size()) << "two rectangles, two mask calls, one encode";
    EXPECT_TRUE(encodes[1].rects[0] == (KvRect{a.left, a.top, a.right, a.bottom}));
    EXPECT_TRUE(encodes[1].rects[1] == (KvRect{b.left, b.top, b.right, b.bottom}));
    EXPECT_EQ(3u, s.folder.MaskRecords().size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool inB = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
            const uint8_t want = inB ? static_cast<uint8_t>(next.Pixel(x, y)[0] ^ 0x5A) : 0;
            ASSERT_EQ(want, static_cast<uint8_t>(encodes[1].mask[(h - 1 - y) * w + x])) << x << "," << y;
        }
}

TEST(StageFrames, WholeAreaPushMasksAndEncodesOnlyWhatChanged) {
    // A key frame pushes the whole area: only the part where the canvas changed is dirty. It alone
    // gets a new mask (elsewhere the plane keeps its bytes), and it alone is the encoder's rectangle.
    const int32_t w = 40, h = 24;
    ReadyStage s(w, h);
    s.folder.SetMaskAnswers({{1, 0x11}, {1, 0x22}, {1, 0x33}});
    Picture first = Picture::Pattern(w, h, 9);
    ASSERT_EQ(1, s.Push(first, {{0, 0, w, h}}));
    Picture next = first;
    next.Pixel(7, 5)[1] ^= 0x40;   // two pixels far apart: the part is the rectangle around both
    next.Pixel(12, 9)[0] ^= 0x08;
    ASSERT_EQ(1, s.Push(next, {{0, 0, w, h}}));
    ASSERT_EQ(1, s.Push(next, {{0, 0, w, h}}));  // nothing changed: no mask call, nothing dirty

    const auto encodes = Encodes(s.folder);
    ASSERT_EQ(3u, encodes.size());
    const KvRect told[] = {{0, 0, w, h}, {7, 5, 13, 10}, {0, 0, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(1u, encodes[i].rects.size()) << "encode " << i;
        EXPECT_TRUE(encodes[i].rects[0] == told[i]) << "encode " << i;
    }
    const RECT part = {7, 5, 13, 10};
    const auto calls = s.folder.MaskRecords();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(w, calls[0].As<MaskCallRecord>().nWidth);
    EXPECT_EQ(part.right - part.left, calls[1].As<MaskCallRecord>().nWidth);
    EXPECT_EQ(part.bottom - part.top, calls[1].As<MaskCallRecord>().nHeight);
    Picture expect = next;
    EXPECT_EQ(expect.RectHash32(part), calls[1].As<MaskCallRecord>().pixelHash);
    EXPECT_EQ(next.Hash(), encodes[1].head.canvasHash);
    EXPECT_EQ(encodes[1].mask, encodes[2].mask) << "the plane is left as it was";
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool inPart = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
            const uint8_t before = static_cast<uint8_t>(encodes[0].mask[(h - 1 - y) * w + x]);
            const uint8_t after = static_cast<uint8_t>(encodes[1].mask[(h - 1 - y) * w + x]);
            ASSERT_EQ(inPart ? static_cast<uint8_t>(next.Pixel(x, y)[0] ^ 0x22) : before, after) << x << "," << y;
        }
}

TEST(StageFrames, RegionWithoutRectanglesDoesNothing) {
    ReadyStage s(16, 8);
    Picture frame = Picture::Pattern(16, 8, 5);
    EXPECT_EQ(0, s.Push(frame, {}));
    EXPECT_EQ(0, s.stage.PushFrame(16, 8, frame.bytes.data(), nullptr));
    EXPECT_TRUE(Encodes(s.folder).empty());
    Picture fresh = Picture::Fresh(16, 8);
    EXPECT_EQ(0, std::memcmp(fresh.bytes.data(), s.stage.m_pCanvas.get(), fresh.bytes.size()));
    RECT box = {};
    EXPECT_EQ(SIMPLEREGION, GetRgnBox(s.stage.m_hDirtyRgn.get(), &box)) << "still the whole canvas";
    EXPECT_EQ(16, box.right);
    EXPECT_EQ(8, box.bottom);
}

TEST(StageFrames, EncodeWithNothingDirtyListsOneZeroRectangle) {
    ReadyStage s(16, 8);
    Picture frame = Picture::Pattern(16, 8, 6);
    ASSERT_EQ(1, s.Push(frame, {{0, 0, 4, 4}}));
    EXPECT_EQ(1, s.stage.EncodeCanvas());
    const auto encodes = Encodes(s.folder);
    ASSERT_EQ(2u, encodes.size());
    EXPECT_EQ(32u, encodes[1].head.dwHeaderSize);
    EXPECT_EQ(1u, encodes[1].head.iHeaderType);
    ASSERT_EQ(1u, encodes[1].rects.size());
    EXPECT_TRUE(encodes[1].rects[0] == (KvRect{0, 0, 0, 0}));
    EXPECT_EQ(encodes[0].head.canvasHash, encodes[1].head.canvasHash);
    EXPECT_EQ(1u, s.folder.MaskRecords().size()) << "no mask call without a dirty rectangle";
}

TEST(StageFrames, RectangleReachingOutsideTheCanvasIsClipped) {
    const int32_t w = 20, h = 10;
    ReadyStage s(w, h);
    Picture frame = Picture::Pattern(w, h, 7);
    ASSERT_EQ(1, s.Push(frame, {{0, 0, w, h}}));
    Picture expect = frame;
    Picture next = Picture::Pattern(w, h, 8);
    ASSERT_EQ(1, s.Push(next, {{-30, 6, 50, 40}}));
    expect.CopyRect(next, {0, 6, w, h});
    const auto encodes = Encodes(s.folder);
    ASSERT_EQ(2u, encodes.size());
    EXPECT_EQ(expect.Hash(), encodes[1].head.canvasHash);
    const auto calls = s.folder.MaskRecords();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(w, calls[1].As<MaskCallRecord>().nWidth);
    EXPECT_EQ(4, calls[1].As<MaskCallRecord>().nHeight);
    EXPECT_EQ(expect.RectHash32({0, 6, w, h}), calls[1].As<MaskCallRecord>().pixelHash);
}

TEST(StageFrames, CanvasThatCannotBeAllocatedLeavesFramesUnencoded) {
    const struct {
        int32_t w, h;
    } cases[] = {{INT32_MAX, 2}, {65536, 65536}, {0, 10}, {10, -5}};
    for (const auto& c : cases) {
        StageFolder folder;
        CH264TeskEncode stage;
        ASSERT_EQ(1, stage.Load(folder.File(L"out.h264").c_str()));
        ASSERT_EQ(1, stage.Configure(16, 16, 5));
        EXPECT_EQ(0, stage.SetupCanvas(c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_FALSE(stage.m_pCanvas);
        EXPECT_FALSE(stage.m_pMaskPlane);
        Picture frame = Picture::Pattern(16, 16, 9);
        CRegionOwner region;
        region.reset(MakeRegion({{0, 0, 16, 16}}));
        EXPECT_EQ(1, stage.PushFrame(16, 16, frame.bytes.data(), region.get()));
        EXPECT_TRUE(folder.EncoderRecords(REC_ENCODE).empty()) << c.w << "x" << c.h;
        EXPECT_TRUE(folder.MaskRecords().empty());
    }
}
