// The exported contract: factory, Initialize, EncodeFrame and what the sink receives; bad input
// is refused with an error result. Natively against the static library, on Windows against
// kivostra.dll itself.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "factory.h"
#include "kivostra.h"
#include "scene.h"

namespace {

// The fixture's tests get a fresh encoder from the factory with a recording sink attached, so that
// what EncodeFrame returns can be compared with what it delivers. The sink keeps one entry per
// callback, and the tests read the entries right after the call that caused them, which requires
// delivery before EncodeFrame returns. Frames are accepted only after a successful Initialize;
// parameters start from a valid set that single tests then alter.
struct Delivery {
    BitstreamInfo info;
    std::vector<uint8_t> data;
    std::vector<uint32_t> lengths;
};

class RecordingSink : public IZylCSEncSink {
public:
    int32_t KV_CALL OnBitstream(IH264CSEncoder*, uint32_t, uint32_t, const BitstreamInfo* p) override {
        Delivery d;
        d.info = *p;
        // A report without units leaves both vectors empty and its pointers unread. Otherwise the
        // bytes and lengths are copied, so the tests don't depend on how long the encoder keeps
        // its buffers.
        if (p->nUnits > 0) {
            d.data.assign(p->pData, p->pData + p->nFrameBytes);
            d.lengths.assign(p->pUnitLengths, p->pUnitLengths + p->nUnits);
        }
        deliveries.push_back(d);
        return 0;
    }
    std::vector<Delivery> deliveries;
};

EncoderParams StageParams(int w, int h) {
    EncoderParams p{};
    // Rounds up to whole macroblocks: 100 x 60 becomes 112 x 64, while a multiple of 16 stays as
    // it is.
    p.nWidth = (w + 15) & ~15;
    p.nHeight = (h + 15) & ~15;
    p.nKeyFrameInterval = 5 * 60;
    p.nFrameRate = 5;
    p.dwFlags = 0x80000005u;
    p.nInputBitCount = 24;
    p.nTargetBitrate = 4000000;
    p.nRateMode = 2;
    return p;
}

const kvtest::Factory& Exports() {
    // Loaded on the first call and then shared by all tests, as loading once is enough.
    static const kvtest::Factory f = kvtest::LoadFactory();
    return f;
}

struct EncoderOwner {
    IH264CSEncoder* p = nullptr;
    // Runs even when SetUp failed, so the export itself may be null here. p may be null too, which
    // destroy accepts (see NullArgumentsAreRefused).
    ~EncoderOwner() {
        if (Exports().destroy) Exports().destroy(p);
    }
};

class Api : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use enc.p
        // unchecked.
        ASSERT_TRUE(Exports().create && Exports().destroy) << "both entry points are exported by name";
        ASSERT_EQ(0, Exports().create(&enc.p, &sink));
    }
    int32_t Encode(const std::vector<uint8_t>& canvas, int w, int h, const kvtest::Region& region) {
        // pic points into region, which must therefore live until EncodeFrame returns; a temporary
        // in the caller's argument list does.
        SourcePicture pic{w, h, region.Rects(), nullptr, (w + 3) & ~3};
        return enc.p->EncodeFrame(canvas.data(), &pic);
    }
    RecordingSink sink;
    // Declared after sink and so destroyed before it: the sink outlives the encoder that was given
    // its address.
    EncoderOwner enc;
};

TEST_F(Api, FramesReachTheSinkOnceEachWithEveryUnit) {
    const int w = 100, h = 60;
    EncoderParams p = StageParams(w, h);
    // Four frames at this interval come out as IDR, P, P, IDR, so the return to an IDR picture is
    // covered too.
    p.nKeyFrameInterval = 3;
    ASSERT_EQ(0, enc.p->Initialize(&p));
    kvtest::Scene scene(w, h, kvtest::Content::Ui, kvtest::RectStyle::Exact);
    for (int i = 0; i < 4; ++i) {
        const kvtest::Frame& f = scene.Next();
        ASSERT_EQ(0, Encode(kvtest::BottomUpCanvas(f.bgr, w, h), w, h, kvtest::MakeRegion(f.rects, w, h)));
        // Must hold before back() is read; a total of i + 1 means that each call delivered exactly
        // once.
        ASSERT_EQ(static_cast<size_t>(i + 1), sink.deliveries.size());
        const Delivery& d = sink.deliveries.back();
        const bool idr = i % 3 == 0;
        EXPECT_EQ(idr ? KV_FRAME_IDR : KV_FRAME_P, d.info.nFrameType);
        // An IDR picture: SPS, PPS and the slice; a P picture its slice (the first all-skip one
        // after an IDR picture also the all-skip pictures' CAVLC PPS).
        const bool pps = d.lengths.size() > 1 && (d.data[4] & 0x1F) == 8;
        EXPECT_EQ(idr ? 3 : pps ? 2 : 1, d.info.nUnits);
        EXPECT_EQ(1, d.info.nSliceUnits);
        EXPECT_EQ(idr ? 1 : 0, d.info.bParameterSets);
        // The number runs on across IDR pictures: the second one, at i = 3, reports 3 and not 0.
        EXPECT_EQ(static_cast<uint32_t>(i), d.info.dwFrameNumber);
        // At 5 frames per second a frame lasts 1000 / 5 = 200 ms, so frame 3 is stamped 600.
        EXPECT_EQ(static_cast<uint32_t>(i * 200), d.info.dwTimestampMs);
        EXPECT_GE(d.info.nQp, 4);
        EXPECT_LE(d.info.nQp, 51);
        uint32_t sum = 0;
        for (size_t u = 0; u < d.lengths.size(); ++u) {
            // Four start code bytes and the NAL header byte; a shorter unit would make the read of
            // s[4] below run past it.
            ASSERT_GE(d.lengths[u], 5u);
            const uint8_t* s = d.data.data() + sum;
            EXPECT_TRUE(s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 1) << "unit " << u << " has its start code";
            const int type = s[4] & 31;
            // nal_unit_type 7 is an SPS, 8 a PPS, 5 an IDR slice and 1 a non-IDR slice; the order
            // within the picture counts as well.
            const int expected = idr ? (u == 0 ? 7 : u == 1 ? 8 : 5) : pps && u == 0 ? 8 : 1;
            EXPECT_EQ(expected, type) << "unit " << u;
            sum += d.lengths[u];
        }
        EXPECT_EQ(d.info.nFrameBytes, sum);
    }
}

TEST_F(Api, EncodeBeforeInitializeIsRefused) {
    std::vector<uint8_t> canvas(16 * 16 * 3, 0);
    EXPECT_LT(Encode(canvas, 16, 16, kvtest::MakeRegion({}, 16, 16)), 0);
}

TEST_F(Api, BadParametersAreRefused) {
    struct Bad {
        const char* what;
        void (*change)(EncoderParams&);
    };
    // Each row spoils one aspect of a valid set. 0x7FFFFFF0 is itself a multiple of 16, so that
    // row gets past the alignment rule and reaches the size check, where width times height no
    // longer fits 32 bits.
    const Bad bad[] = {
        {"zero width", [](EncoderParams& p) { p.nWidth = 0; }},
        {"negative height", [](EncoderParams& p) { p.nHeight = -16; }},
        {"width not a multiple of 16", [](EncoderParams& p) { p.nWidth = 100; }},
        {"overflowing size", [](EncoderParams& p) { p.nWidth = 0x7FFFFFF0; p.nHeight = 0x7FFFFFF0; }},
        {"too many macroblocks", [](EncoderParams& p) { p.nWidth = 8192; p.nHeight = 8192; }},
        {"zero frame rate", [](EncoderParams& p) { p.nFrameRate = 0; }},
        {"zero key-frame interval", [](EncoderParams& p) { p.nKeyFrameInterval = 0; }},
        {"B pictures", [](EncoderParams& p) { p.nBFrames = 2; }},
        {"32 bits per pixel", [](EncoderParams& p) { p.nInputBitCount = 32; }},
        {"zero bit rate", [](EncoderParams& p) { p.nTargetBitrate = 0; }},
        {"unknown rate mode", [](EncoderParams& p) { p.nRateMode = 7; }},
    };
    for (const Bad& b : bad) {
        // Built anew for each row, so that one row's change can't cause the next row's refusal.
        EncoderParams p = StageParams(64, 64);
        b.change(p);
        EXPECT_EQ(-1, enc.p->Initialize(&p)) << b.what;
    }
    EXPECT_EQ(-1, enc.p->Initialize(nullptr));
    EXPECT_EQ(-1, enc.p->SetOption(0, nullptr));
}

TEST_F(Api, BadFramesAreRefusedAndReportedAsNotCoded) {
    const int w = 40, h = 30;
    EncoderParams p = StageParams(w, h);
    ASSERT_EQ(0, enc.p->Initialize(&p));
    std::vector<uint8_t> canvas = kvtest::BottomUpCanvas(std::vector<uint8_t>(w * h * 3, 90), w, h);
    kvtest::Region region = kvtest::MakeRegion({KvRect{0, 0, w, h}}, w, h);
    SourcePicture good{w, h, region.Rects(), nullptr, (w + 3) & ~3};
    struct Bad {
        const char* what;
        SourcePicture pic;
        bool nullCanvas;
    };
    // The canvas holds 40 x 30 pixels, 3600 bytes, whereas a 60 x 30 picture would need 5400. The
    // rows with larger sizes must therefore be refused before any pixel is read.
    const Bad bad[] = {
        {"null canvas", good, true},
        {"zero width", {0, h, region.Rects(), nullptr, 0}, false},
        {"negative height", {w, -h, region.Rects(), nullptr, 40}, false},
        {"null rectangles", {w, h, nullptr, nullptr, 40}, false},
        {"another size than initialised", {w + 20, h, region.Rects(), nullptr, 60}, false},
        {"huge size", {0x7FFFFFFF, 0x7FFFFFFF, region.Rects(), nullptr, 0}, false},
    };
    for (const Bad& b : bad) {
        // Emptied per row, so the count of 1 below belongs to this call alone.
        sink.deliveries.clear();
        EXPECT_LT(enc.p->EncodeFrame(b.nullCanvas ? nullptr : canvas.data(), &b.pic), 0) << b.what;
        ASSERT_EQ(1u, sink.deliveries.size()) << b.what;
        EXPECT_EQ(KV_FRAME_NOT_CODED, sink.deliveries[0].info.nFrameType) << b.what;
        EXPECT_EQ(1, sink.deliveries[0].info.nReason) << b.what;
        EXPECT_EQ(0, sink.deliveries[0].info.nUnits) << b.what;
    }
    EXPECT_LT(enc.p->EncodeFrame(canvas.data(), nullptr), 0);
    // The encoder is still usable after refusals.
    sink.deliveries.clear();
    EXPECT_EQ(0, enc.p->EncodeFrame(canvas.data(), &good));
    ASSERT_EQ(1u, sink.deliveries.size());
    // The refused frames did not use up the opening IDR picture: the first accepted frame still is
    // one.
    EXPECT_EQ(KV_FRAME_IDR, sink.deliveries[0].info.nFrameType);
}

TEST(Factory, NullArgumentsAreRefused) {
    RecordingSink sink;
    // A non-null value that is never dereferenced: only with it can the check below show that a
    // refused create sets the output to null.
    IH264CSEncoder* e = reinterpret_cast<IH264CSEncoder*>(&sink);
    ASSERT_TRUE(Exports().create && Exports().destroy);
    EXPECT_EQ(-1, Exports().create(nullptr, &sink));
    EXPECT_EQ(-1, Exports().create(&e, nullptr));
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(0, Exports().destroy(nullptr));
}

}  // namespace
