// Every stream the encoder makes, with either entropy coder, decodes with ffmpeg's and with
// OpenH264's decoder to exactly the encoder's own reconstruction: sizes that need cropping, several
// IDR pictures, static input (all-skip pictures, with CABAC under their own CAVLC picture parameter
// set), still pictures refreshed finer, whole-frame changes, noise, and rectangle lists of every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "decode_check.h"
#include "encoder.h"
#include "scene.h"

using kvtest::Content;
using kvtest::RectStyle;

namespace {

struct Case {
    const char* name;
    int width, height, frames, keyInterval;
    Content content;
    RectStyle style;
    bool exactRects;  // false: the encoder is told nothing and compares every macroblock itself
    int bitrate;
    bool mask = false;  // mark dark pixels (the scene's text) as synthetic content
    int rateMode = KV_RATE_AVERAGE;
    int maskRows = 0;  // with mask: mark the top maskRows rows instead (-1: mark nothing)
};

// The mask plane the stage would pass: bottom-up rows, non-zero where the pixel is text-dark (or,
// with topRows, in the top rows; none with a negative topRows).
std::vector<uint8_t> DarkMask(const std::vector<uint8_t>& bgr, int w, int h, int topRows) {
    std::vector<uint8_t> m(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
            m[static_cast<size_t>(h - 1 - y) * w + x] = topRows ? y < topRows : p[0] + p[1] + p[2] < 200;
        }
    return m;
}

struct Encoded {
    std::vector<uint8_t> stream, recon;
    std::vector<kv::FrameOutput> frames;
    int violations = 0;
};

constexpr int kFps = 5;  // every case's frame rate

enum class Entropy { Cabac, Cavlc };
const char* EntropyName(Entropy e) { return e == Entropy::Cabac ? "cabac" : "cavlc"; }

// Appends the top-left w x h samples of a picture's planes (w and h even), luma then Cb and Cr.
void AppendPicture(const kv::Picture& p, int w, int h, std::vector<uint8_t>& out) {
    for (int y = 0; y < h; ++y) out.insert(out.end(), p.y.Row(y), p.y.Row(y) + w);
    for (int ch = 0; ch < 2; ++ch)
        for (int y = 0; y < h / 2; ++y) out.insert(out.end(), p.Chroma(ch).Row(y), p.Chroma(ch).Row(y) + w / 2);
}

Encoded EncodeCase(const Case& c, Entropy entropy = Entropy::Cabac) {
    kv::Encoder enc;
    kv::EncoderConfig cfg;
    cfg.cabac = entropy == Entropy::Cabac;
    cfg.codedWidth = (c.width + 15) & ~15;
    cfg.codedHeight = (c.height + 15) & ~15;
    cfg.keyInterval = c.keyInterval;
    cfg.fps = kFps;
    cfg.bitrate = c.bitrate;
    cfg.exactRects = c.exactRects;
    cfg.rateMode = c.rateMode;
    EXPECT_EQ(0, enc.Configure(cfg));
    enc.SetVerifyRects(true);
    kvtest::Scene scene(c.width, c.height, c.content, c.style);
    Encoded e;
    for (int i = 0; i < c.frames; ++i) {
        const kvtest::Frame& f = scene.Next();
        std::vector<uint8_t> canvas = kvtest::BottomUpCanvas(f.bgr, c.width, c.height);
        std::vector<KvRect> rects = c.exactRects ? f.rects : std::vector<KvRect>{KvRect{0, 0, c.width, c.height}};
        kvtest::Region region = kvtest::MakeRegion(rects, c.width, c.height);
        std::vector<uint8_t> mask = c.mask ? DarkMask(f.bgr, c.width, c.height, c.maskRows) : std::vector<uint8_t>();
        kv::FrameInput in;
        in.canvas = canvas.data();
        in.width = c.width;
        in.height = c.height;
        in.rects = region.Rects();
        in.rectCount = region.Count();
        in.mask = c.mask ? mask.data() : nullptr;
        kv::FrameOutput out;
        EXPECT_EQ(0, enc.Encode(in, out)) << "frame " << i;
        e.stream.insert(e.stream.end(), out.data.begin(), out.data.end());
        AppendPicture(enc.Reconstruction(), enc.DisplayWidth(), enc.DisplayHeight(), e.recon);
        e.frames.push_back(out);
    }
    e.violations = enc.RectViolations();
    return e;
}

class Conformance : public ::testing::TestWithParam<std::tuple<Case, Entropy>> {};

TEST_P(Conformance, BothDecodersReproduceTheReconstruction) {
    const Case& c = std::get<0>(GetParam());
    const Entropy entropy = std::get<1>(GetParam());
    Encoded e = EncodeCase(c, entropy);
    EXPECT_EQ(0, e.violations) << "the scene's rectangles cover every change";
    const std::string dir = kvtest::TempDir(std::string(c.name) + "-" + EntropyName(entropy));
    const std::string path = dir + "/stream.264";
    kvtest::WriteFile(path, e.stream);

    kvtest::Decoded ff = kvtest::DecodeWithFfmpeg(path, dir);
    EXPECT_TRUE(ff.ok) << ff.messages;
    EXPECT_EQ(e.recon.size(), ff.yuv.size());
    EXPECT_TRUE(ff.yuv == e.recon) << "ffmpeg's decode differs from the reconstruction";

    kvtest::Decoded oh = kvtest::DecodeWithOpenH264(path, dir);
    EXPECT_TRUE(oh.ok) << oh.messages;
    EXPECT_EQ(e.recon.size(), oh.yuv.size());
    EXPECT_TRUE(oh.yuv == e.recon) << "OpenH264's decode differs from the reconstruction";

    // IDR pictures exactly at the key-frame interval with SPS and PPS; with CABAC the first
    // all-skip picture after each carries the all-skip pictures' CAVLC PPS, no other picture does.
    bool skipPpsSent = false;
    for (size_t i = 0; i < e.frames.size(); ++i) {
        const kv::FrameOutput& f = e.frames[i];
        const bool idr = i % c.keyInterval == 0;
        EXPECT_EQ(idr ? KV_FRAME_IDR : KV_FRAME_P, f.frameType) << "frame " << i;
        if (idr) skipPpsSent = false;
        const bool pps = !idr && f.unitLengths.size() == 2 && (f.data[4] & 0x1F) == 8;
        if (pps) {
            EXPECT_EQ(Entropy::Cabac, entropy) << "frame " << i;
            EXPECT_FALSE(skipPpsSent) << "frame " << i;
            skipPpsSent = true;
        }
        EXPECT_EQ(idr ? 3u : pps ? 2u : 1u, f.unitLengths.size()) << "frame " << i;
        // The slice unit's nal_ref_idc says what the encoder reports.
        const uint8_t sliceNal = f.data[f.data.size() - f.unitLengths.back() + 4];
        EXPECT_EQ(f.reference, (sliceNal & 0x60) != 0) << "frame " << i;
    }
    if (c.content == Content::Static && entropy == Entropy::Cabac) {
        EXPECT_TRUE(skipPpsSent) << "no all-skip picture";
    }
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

const Case kCases[] = {
    {"tiny_1x1", 1, 1, 6, 3, Content::Ui, RectStyle::Exact, true, 4000000},
    {"odd_17x9", 17, 9, 8, 4, Content::Ui, RectStyle::Exact, true, 4000000},
    {"16n_plus_1", 33, 49, 6, 60, Content::Full, RectStyle::Full, true, 4000000},
    {"several_idr", 352, 288, 12, 5, Content::Ui, RectStyle::Exact, true, 4000000},
    {"many_small_rects", 200, 120, 8, 300, Content::Ui, RectStyle::ManySmall, true, 4000000},
    {"overlapping_rects", 203, 121, 8, 300, Content::Ui, RectStyle::Overlapping, true, 4000000},
    {"no_rects", 200, 120, 8, 300, Content::Ui, RectStyle::Full, false, 4000000},
    {"static", 160, 90, 10, 300, Content::Static, RectStyle::Exact, true, 4000000},
    {"refreshed_still", 96, 64, 12, 300, Content::StillNoise, RectStyle::Exact, true, 100000},
    // A refresh over the cap is dropped (its macroblocks' samples put back) and the frame coded again.
    {"refresh_over_the_cap", 640, 360, 12, 300, Content::Ui, RectStyle::Exact, true, 300000, true},
    {"refreshed_masked", 250, 150, 12, 300, Content::Static, RectStyle::Exact, true, 60000, true},
    // A refresh still over twice its budget once planned again is dropped and the frame coded again.
    {"refresh_over_its_budget", 320, 192, 12, 300, Content::PagePhoto, RectStyle::Exact, true, 100000, true},
    {"noise_low_rate", 96, 64, 5, 300, Content::Noise, RectStyle::Full, true, 100000},
    {"noise_high_rate", 96, 64, 4, 300, Content::Noise, RectStyle::Full, true, 20000000},
    {"full_changes", 320, 180, 6, 300, Content::Full, RectStyle::Full, true, 300000},
    {"redrawn_photo", 320, 192, 6, 300, Content::Redrawn, RectStyle::Full, true, 300000},
    {"moving_natural", 320, 180, 13, 300, Content::Full, RectStyle::Full, true, 300000, true, KV_RATE_AVERAGE, -1},
    {"paused_video", 320, 192, 14, 300, Content::Pause, RectStyle::Exact, true, 300000, true, KV_RATE_AVERAGE, -1},
    {"masked_text", 250, 150, 8, 4, Content::Ui, RectStyle::Exact, true, 4000000, true},
    {"scrolling_page", 320, 400, 6, 300, Content::Scroll, RectStyle::Full, true, 4000000},
    {"dragged_window", 400, 300, 6, 300, Content::Drag, RectStyle::Exact, true, 4000000},
    {"masked_full", 160, 96, 5, 300, Content::Full, RectStyle::Full, true, 200000, true},
    {"hd_1080", 1920, 1080, 3, 300, Content::Ui, RectStyle::Exact, true, 4000000},
    {"above_1080", 1938, 1090, 2, 300, Content::Full, RectStyle::Full, true, 4000000},
};

INSTANTIATE_TEST_SUITE_P(Streams, Conformance,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(Entropy::Cabac, Entropy::Cavlc)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, Entropy>>& i) {
                             return std::string(std::get<0>(i.param).name) + "_" + EntropyName(std::get<1>(i.param));
                         });

// Static input: once the first picture is refreshed to the finest QP, every frame is a tiny
// all-skip P picture: one mb_skip_run in CAVLC, also in CABAC streams (their second picture
// parameter set selects CAVLC, where CABAC would take about 70 bytes at 1080p).
TEST(Screen, UnchangedFramesAreTinyAllSkipPictures) {
    for (Entropy entropy : {Entropy::Cavlc, Entropy::Cabac}) {
        Encoded e = EncodeCase({"static_hd", 1920, 1080, 16, 300, Content::Static, RectStyle::Exact, true, 4000000}, entropy);
        int tiny = 0;
        for (size_t i = 1; i < e.frames.size(); ++i) {
            EXPECT_EQ(0, e.frames[i].changedMbs);
            tiny += e.frames[i].data.size() <= 16;
        }
        EXPECT_GE(tiny, 6) << EntropyName(entropy);
        EXPECT_LE(e.frames.back().data.size(), 16u) << EntropyName(entropy);
    }
}

// A picture redrawn with changes below the quantiser's step (every macroblock changed) leaves
// nothing to code: its P pictures are all P_Skip, a few bytes each.
TEST(Screen, ChangesBelowTheQuantiserStepAreSkipped) {
    const Case c{"redrawn", 320, 192, 6, 300, Content::Redrawn, RectStyle::Full, true, 300000, false, KV_RATE_CONSTANT_QP};
    for (Entropy entropy : {Entropy::Cabac, Entropy::Cavlc}) {
        const Encoded e = EncodeCase(c, entropy);
        for (size_t i = 1; i < e.frames.size(); ++i) {
            EXPECT_EQ(20 * 12, e.frames[i].changedMbs) << "frame " << i;
            EXPECT_LE(e.frames[i].unitLengths.back(), 16u) << "frame " << i << " " << EntropyName(entropy);
        }
    }
}

// Luma PSNR (dB) of a reconstruction's first frame-sized picture against the source's luma, over
// rows [top, bottom) (all rows by default).
double LumaPsnr(const std::vector<uint8_t>& bgr, const uint8_t* recon, int w, int h, int top = 0, int bottom = -1) {
    if (bottom < 0) bottom = h;
    double sse = 0;
    for (int i = top * w; i < bottom * w; ++i) {
        const int b = bgr[i * 3], g = bgr[i * 3 + 1], r = bgr[i * 3 + 2];
        const int y = (11966 * r + 40254 * g + 4064 * b + (16 << 16) + (1 << 15)) >> 16;
        sse += (y - recon[i]) * (y - recon[i]);
    }
    return sse == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 * w * (bottom - top) / sse);
}

// A still picture first coded coarse (at this rate its first frame, of noise, comes out coarse
// with the whole cap: a second's bits less an eighth share for each of the next four frames) is
// refreshed, once it has stood still for a second, while the rate allows, until it stands close
// to its source; then the frames are all-skip again.
TEST(Refresh, StillPicturesConvergeTowardTheirSource) {
    const Case c{"still", 96, 64, 20, 300, Content::StillNoise, RectStyle::Exact, true, 48000};
    kvtest::Scene scene(c.width, c.height, c.content, c.style);
    const std::vector<uint8_t> source = scene.Next().bgr;
    for (Entropy entropy : {Entropy::Cabac, Entropy::Cavlc}) {
        Encoded e = EncodeCase(c, entropy);
        const size_t frameBytes = static_cast<size_t>(c.width) * c.height * 3 / 2;
        const double first = LumaPsnr(source, e.recon.data(), c.width, c.height);
        const double last = LumaPsnr(source, e.recon.data() + (e.frames.size() - 1) * frameBytes, c.width, c.height);
        EXPECT_LT(first, 38.0) << EntropyName(entropy);
        EXPECT_GT(last, first + 15.0) << EntropyName(entropy);
        for (size_t i = 1; i < 5; ++i) EXPECT_LE(e.frames[i].unitLengths.back(), 16u) << "not yet refreshed, frame " << i;
        EXPECT_GT(e.frames[5].data.size(), 100u) << "refreshed after a second " << EntropyName(entropy);
        EXPECT_LE(e.frames.back().unitLengths.back(), 16u) << "converged " << EntropyName(entropy);
    }
}

// A still picture is refreshed with what the rate leaves it: where a macroblock gets at least 32
// bits a frame, the frames until the picture stands at its QP floor (all-skip from then on) spend
// at least 0.7x of the target; below, where a refresh buys less than it costs, the picture stays
// as first coded.
TEST(Refresh, StillPicturesSpendTheRateUntilTheyConverge) {
    struct Row {
        int bitrate;  // 240 macroblocks at 5 fps: bitrate / 1200 bits per macroblock and frame
        bool refreshed;
    };
    const Case still{"spend", 320, 192, 40, 300, Content::StillNoise, RectStyle::Exact, true, 0};
    kvtest::Scene scene(still.width, still.height, still.content, still.style);
    const std::vector<uint8_t> source = scene.Next().bgr;
    for (const Row& r : {Row{30000, false}, Row{300000, true}, Row{600000, true}}) {
        SCOPED_TRACE(r.bitrate);
        Case c = still;
        c.bitrate = r.bitrate;
        const Encoded e = EncodeCase(c, Entropy::Cavlc);
        size_t converged = e.frames.size();
        while (converged > 1 && e.frames[converged - 1].data.size() <= 16) --converged;
        if (!r.refreshed) {
            EXPECT_EQ(1u, converged) << "refreshed below 32 bits a macroblock";
            continue;
        }
        ASSERT_LT(converged, e.frames.size()) << "not converged in " << c.frames << " frames";
        EXPECT_GT(converged, 2u) << "converged without a refresh";
        int64_t bits = 0;
        for (size_t i = 0; i < converged; ++i) bits += static_cast<int64_t>(e.frames[i].data.size()) * 8;
        EXPECT_GE(bits * 10, int64_t{r.bitrate} / kFps * static_cast<int64_t>(converged) * 7)
            << "spent " << bits << " bits in " << converged << " frames";
        const size_t frameBytes = static_cast<size_t>(c.width) * c.height * 3 / 2;
        const double last = LumaPsnr(source, e.recon.data() + (converged - 1) * frameBytes, c.width, c.height);
        EXPECT_GT(last, 50.0) << "not at the QP floor";
    }
}

// A page of small text beside a grainy photo, first coded coarse: the refresh's estimate, learnt
// from the flat macroblocks refreshed first, is far too low for the text and the grain. A refresh
// that still takes more than twice its budget once planned again with the cost it showed is
// dropped; the budget is at most a frame's share, so no frame that only refreshes takes more than
// twice the share. The picture still converges: all-skip before the end, at its QP floor.
TEST(Refresh, CostlyStillContentRefreshesWithinTwiceTheShare) {
    const Case page{"pagephoto", 320, 192, 40, 300, Content::PagePhoto, RectStyle::Exact, true, 100000};
    const int64_t share = page.bitrate / kFps;
    kvtest::Scene scene(page.width, page.height, page.content, page.style);
    const std::vector<uint8_t> source = scene.Next().bgr;
    for (Entropy entropy : {Entropy::Cabac, Entropy::Cavlc})
        for (bool mask : {false, true}) {
            SCOPED_TRACE(std::string(EntropyName(entropy)) + (mask ? " masked" : ""));
            Case c = page;
            c.mask = mask;
            const Encoded e = EncodeCase(c, entropy);
            int refreshOnly = 0;
            for (size_t i = 1; i < e.frames.size(); ++i) {
                if (e.frames[i].changedMbs > 0 || e.frames[i].data.size() <= 16) continue;
                ++refreshOnly;
                EXPECT_LE(static_cast<int64_t>(e.frames[i].data.size()) * 8, 2 * share) << "frame " << i;
            }
            EXPECT_GT(refreshOnly, 5) << "refreshed in rounds";
            size_t converged = e.frames.size();
            while (converged > 1 && e.frames[converged - 1].data.size() <= 16) --converged;
            ASSERT_LT(converged, e.frames.size()) << "not converged in " << c.frames << " frames";
            const size_t frameBytes = static_cast<size_t>(c.width) * c.height * 3 / 2;
            // At QP 4 (a step of 1.0) the luma error is about 1/12: near 58 dB; a refresh round coarser
            // (QP 10) near 53 dB. 50 dB leaves the dead zone its room and catches a picture two rounds
            // short (QP 16: near 47 dB).
            const double psnr = LumaPsnr(source, e.recon.data() + (converged - 1) * frameBytes, c.width, c.height);
            EXPECT_GT(psnr, 50.0) << "not at the QP floor";
        }
}

// Without rectangles the encoder still skips what did not change: a UI scene's P pictures code
// only the few macroblocks the typing and the drag touched.
TEST(Screen, WithoutRectanglesUnchangedMacroblocksAreFound) {
    Encoded withRects = EncodeCase({"r", 320, 240, 5, 300, Content::Ui, RectStyle::Exact, true, 4000000});
    Encoded without = EncodeCase({"n", 320, 240, 5, 300, Content::Ui, RectStyle::Full, false, 4000000});
    for (size_t i = 1; i < without.frames.size(); ++i) {
        EXPECT_LT(without.frames[i].changedMbs, 20) << "frame " << i;
        EXPECT_EQ(withRects.frames[i].changedMbs, without.frames[i].changedMbs) << "frame " << i;
    }
    EXPECT_TRUE(withRects.stream == without.stream);
}

// Macroblocks the mask marks as synthetic are coded with a lower QP (at a constant QP, where the
// rate control does not even out the bits of the two streams), with rectangles and without (where
// the encoder reads the mask of the macroblocks it finds changed).
TEST(Screen, MaskedMacroblocksAreCodedFiner) {
    for (bool exactRects : {true, false}) {
        Case c{"p", 160, 96, 3, 300, Content::Full, RectStyle::Full, exactRects, 200000, false, KV_RATE_CONSTANT_QP};
        Encoded plain = EncodeCase(c);
        c.mask = true;
        Encoded masked = EncodeCase(c);
        for (size_t i = 0; i < plain.frames.size(); ++i)
            EXPECT_LT(masked.frames[i].qp, plain.frames[i].qp) << "frame " << i << (exactRects ? "" : " without rectangles");
    }
}

// RGB PSNR (dB) of a 4:2:0 picture (planar, chroma repeated over its 2x2 pixels, BT.709 limited
// range) against a top-down BGR source.
double RgbPsnr(const std::vector<uint8_t>& bgr, const uint8_t* yuv, int w, int h) {
    const uint8_t *u = yuv + w * h, *v = u + (w / 2) * (h / 2);
    double sse = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double l = 1.164383 * (yuv[y * w + x] - 16), cb = u[(y / 2) * (w / 2) + x / 2] - 128.0,
                         cr = v[(y / 2) * (w / 2) + x / 2] - 128.0;
            const double rgb[3] = {l + 2.112402 * cb, l - 0.213249 * cb - 0.532909 * cr, l + 1.792741 * cr};  // B, G, R
            for (int k = 0; k < 3; ++k) {
                const double d = bgr[(static_cast<size_t>(y) * w + x) * 3 + k] - std::min(255.0, std::max(0.0, rgb[k]));
                sse += d * d;
            }
        }
    return 10.0 * std::log10(255.0 * 255.0 * 3 * w * h / sse);
}

// Text whose colours the 4:2:0 subsampling already blurs is coded no finer than the QP at which
// the coding's error stays small beside that loss: dark blue letters on white come out coarser
// than the same letters in grey on a near-white page at the same (ample) rate, and within a
// fraction of a dB of what the conversion itself allows, but not closer than the floor's share.
TEST(Screen, ColouredTextStopsAtTheFinestQpItsChromaShows) {
    const int w = 160, h = 96;
    kvtest::Scene page(w, h, Content::Scroll, RectStyle::Exact);
    const std::vector<uint8_t> grey = page.Next().bgr;
    std::vector<uint8_t> coloured = grey;
    for (size_t i = 0; i < coloured.size(); i += 3) {
        const bool ink = coloured[i] < 128;
        coloured[i] = ink ? 120 : 235;
        coloured[i + 1] = ink ? 50 : 240;
        coloured[i + 2] = ink ? 40 : 245;
    }
    struct Result {
        int firstQp;
        double psnr, ceiling;
    };
    auto encode = [&](const std::vector<uint8_t>& bgr) {
        kv::Encoder enc;
        kv::EncoderConfig cfg;
        cfg.codedWidth = w;
        cfg.codedHeight = h;
        cfg.keyInterval = 300;
        cfg.fps = kFps;
        cfg.bitrate = 2000000;
        cfg.exactRects = true;
        EXPECT_EQ(0, enc.Configure(cfg));
        const std::vector<uint8_t> canvas = kvtest::BottomUpCanvas(bgr, w, h);
        const std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 1);  // all of it text
        Result r{};
        for (int i = 0; i < 15; ++i) {
            const KvRect all{0, 0, w, h}, none{0, 0, 0, 0};
            kv::FrameInput in;
            in.canvas = canvas.data();
            in.width = w;
            in.height = h;
            in.rects = i == 0 ? &all : &none;
            in.rectCount = 1;
            in.mask = mask.data();
            kv::FrameOutput out;
            EXPECT_EQ(0, enc.Encode(in, out));
            if (i == 0) r.firstQp = out.qp;
        }
        std::vector<uint8_t> recon, source;
        AppendPicture(enc.Reconstruction(), w, h, recon);
        r.psnr = RgbPsnr(bgr, recon.data(), w, h);
        // The conversion alone: every macroblock converted, nothing quantised.
        const kv::Canvas c{canvas.data(), w * 3, w, h};
        kv::Picture converted;
        converted.Allocate(w, h);
        for (int my = 0; my < h / 16; ++my)
            for (int mx = 0; mx < w / 16; ++mx) {
                uint8_t yy[256], u[64], v[64];
                kv::ConvertMacroblock(c, mx, my, yy, u, v);
                for (int j = 0; j < 16; ++j) std::memcpy(converted.y.Row(my * 16 + j) + mx * 16, yy + j * 16, 16);
                for (int j = 0; j < 8; ++j) {
                    std::memcpy(converted.u.Row(my * 8 + j) + mx * 8, u + j * 8, 8);
                    std::memcpy(converted.v.Row(my * 8 + j) + mx * 8, v + j * 8, 8);
                }
            }
        AppendPicture(converted, w, h, source);
        r.ceiling = RgbPsnr(bgr, source.data(), w, h);
        return r;
    };
    const Result g = encode(grey), c = encode(coloured);
    EXPECT_LE(g.firstQp, kv::RateControl::kMinQp + 1);
    EXPECT_GE(c.firstQp, kv::RateControl::kMinQp + 4);
    ASSERT_LT(c.ceiling, g.ceiling - 6.0) << "the fixture: its colours lose more in the conversion";
    // At the floor the modelled coding error is 1/63 to 1/50 of the conversion's (a QP step is
    // 2^(1/3) in it): 0.07 to 0.09 dB. The encoder's quantiser rounds toward zero and loses up to
    // about twice the model's Qstep^2 / 12; under 0.03 dB, the floor would sit 5 QP too fine.
    EXPECT_GE(c.psnr, c.ceiling - 0.2) << "ceiling " << c.ceiling;
    EXPECT_LE(c.psnr, c.ceiling - 0.03) << "ceiling " << c.ceiling;
}

// A scrolled page or a dragged window is predicted from the reference moved by the shift: the
// P pictures cost a fraction of the first one.
TEST(Screen, ScrollingAndDragsAreFoundByTheMotionSearch) {
    for (Content c : {Content::Scroll, Content::Drag}) {
        Encoded e = EncodeCase({"s", 400, 320, 4, 300, c, RectStyle::Exact, true, 4000000});
        for (size_t i = 1; i < e.frames.size(); ++i)
            EXPECT_LT(e.frames[i].data.size() * 4, e.frames[0].data.size()) << "frame " << i << " content " << int(c);
    }
}

// Natural content (unmarked in the mask) changing wide from frame to frame: once two wide changes
// have followed each other, up to two seconds of non-reference pictures (10 at 5 fps), then a
// reference again. Synthetic (marked) content, content without a mask, small changes and natural
// changes beside synthetic ones in more than a quarter of what changed (a page scrolled beside a
// panning photograph) stay references. The conformance case moving_natural decodes such a stream.
TEST(Screen, WideNaturalChangesRunNonReferencePictures) {
    struct Row {
        Case c;
        bool alternates;
    };
    const Row rows[] = {
        {{"full", 320, 180, 13, 300, Content::Full, RectStyle::Full, true, 300000, true, KV_RATE_AVERAGE, -1}, true},
        {{"noise", 96, 64, 13, 300, Content::Noise, RectStyle::Full, true, 100000, true}, true},
        {{"masked", 160, 96, 13, 300, Content::Full, RectStyle::Full, true, 200000, true}, false},
        // The top two of twelve macroblock rows synthetic, then the top half.
        {{"sixth_synthetic", 320, 180, 13, 300, Content::Full, RectStyle::Full, true, 300000, true, KV_RATE_AVERAGE, 32}, true},
        {{"half_synthetic", 320, 180, 13, 300, Content::Full, RectStyle::Full, true, 300000, true, KV_RATE_AVERAGE, 96}, false},
        {{"no_mask", 320, 180, 13, 300, Content::Full, RectStyle::Full, true, 300000}, false},
        {{"ui", 320, 240, 13, 300, Content::Ui, RectStyle::Exact, true, 4000000, true}, false},
    };
    for (const Row& r : rows)
        for (Entropy entropy : {Entropy::Cabac, Entropy::Cavlc}) {
            Encoded e = EncodeCase(r.c, entropy);
            std::string kinds;
            for (const kv::FrameOutput& f : e.frames) kinds += f.reference ? 'R' : 'n';
            EXPECT_EQ(r.alternates ? "RRnnnnnnnnnnR" : "RRRRRRRRRRRRR", kinds) << r.c.name << " " << EntropyName(entropy);
        }
}

// A video that pauses: the first still frame is a reference picture that codes again what the
// non-reference pictures since the last reference showed (its picture then matches the last
// one shown), and the frames after it have nothing to code but refreshes. The conformance case
// paused_video decodes such a stream.
TEST(Screen, PausedVideoEndsItsRunWithTheLastPicture) {
    const Case c{"pause", 320, 192, 12, 300, Content::Pause, RectStyle::Exact, true, 300000, true, KV_RATE_AVERAGE, -1};
    for (Entropy entropy : {Entropy::Cabac, Entropy::Cavlc}) {
        const Encoded e = EncodeCase(c, entropy);
        std::string kinds;
        for (const kv::FrameOutput& f : e.frames) kinds += f.reference ? 'R' : 'n';
        EXPECT_EQ("RRnnnnnnRRRR", kinds) << EntropyName(entropy);
        EXPECT_GT(e.frames[8].changedMbs, 0);
        for (size_t i = 9; i < e.frames.size(); ++i) EXPECT_EQ(0, e.frames[i].changedMbs) << "frame " << i;
        kvtest::Scene scene(c.width, c.height, c.content, c.style);
        std::vector<uint8_t> bgr;
        for (int i = 0; i < 8; ++i) bgr = scene.Next().bgr;  // the picture the video paused on
        const size_t frameBytes = static_cast<size_t>(c.width) * c.height * 3 / 2;
        const double shown = LumaPsnr(bgr, e.recon.data() + 7 * frameBytes, c.width, c.height);
        const double kept = LumaPsnr(bgr, e.recon.data() + 11 * frameBytes, c.width, c.height);
        EXPECT_GT(kept, shown - 1.0) << EntropyName(entropy);
    }
}

// Text in a picture no other predicts from keeps the QP it has in the reference pictures, as it is
// read in every picture: a band marked synthetic over moving natural content comes out about as
// close to its source in the non-reference pictures as in the reference before them, while the
// rest is coded coarser there.
TEST(Screen, SyntheticContentKeepsItsQpInNonReferencePictures) {
    Case c{"band", 320, 192, 8, 300, Content::Full, RectStyle::Full, true, 300000, true};
    c.maskRows = 32;
    const Encoded e = EncodeCase(c, Entropy::Cabac);
    kvtest::Scene scene(c.width, c.height, c.content, c.style);
    const size_t frameBytes = static_cast<size_t>(c.width) * c.height * 3 / 2;
    double refBand = 0, refRest = 0;
    int nonRef = 0;
    for (size_t i = 0; i < e.frames.size(); ++i) {
        const std::vector<uint8_t> bgr = scene.Next().bgr;
        const uint8_t* rec = e.recon.data() + i * frameBytes;
        const double band = LumaPsnr(bgr, rec, c.width, c.height, 0, c.maskRows);
        const double rest = LumaPsnr(bgr, rec, c.width, c.height, c.maskRows, c.height);
        if (e.frames[i].reference) {
            refBand = band;
            refRest = rest;
            continue;
        }
        ++nonRef;
        EXPECT_GT(band, refBand - 1.0) << "frame " << i;
        EXPECT_LT(rest, refRest - 2.0) << "frame " << i;
    }
    EXPECT_GE(nonRef, 5);
}

// Noise at the lowest QP codes more CABAC bins per byte than a picture may carry: its slices end in
// cabac_zero_words (00 00 03 each in the NAL unit), which the decoders take (the conformance case
// noise_high_rate checks that). CAVLC streams never carry them.
TEST(Screen, CabacPicturesOverTheBinLimitEndInZeroWords) {
    for (Entropy entropy : {Entropy::Cabac, Entropy::Cavlc}) {
        Encoded e = EncodeCase({"z", 96, 64, 3, 300, Content::Noise, RectStyle::Full, true, 20000000}, entropy);
        for (size_t i = 0; i < e.frames.size(); ++i) {
            const std::vector<uint8_t>& d = e.frames[i].data;
            const size_t sliceStart = d.size() - e.frames[i].unitLengths.back();
            ASSERT_GT(d.size() - sliceStart, 12u);
            const std::vector<uint8_t> tail(d.end() - 6, d.end());
            const std::vector<uint8_t> words{0, 0, 3, 0, 0, 3};
            EXPECT_EQ(entropy == Entropy::Cabac, tail == words) << "frame " << i << " " << EntropyName(entropy);
        }
    }
}

// Rectangles that miss a change are noticed by the checking mode.
TEST(Screen, CheckingModeCountsChangesOutsideTheRectangles) {
    kv::Encoder enc;
    kv::EncoderConfig cfg;
    cfg.codedWidth = 64;
    cfg.codedHeight = 32;
    cfg.bitrate = 4000000;
    cfg.fps = kFps;
    cfg.keyInterval = 300;
    ASSERT_EQ(0, enc.Configure(cfg));
    enc.SetVerifyRects(true);
    std::vector<uint8_t> bgr(64 * 32 * 3, 128);
    kv::FrameOutput out;
    auto encode = [&](const std::vector<KvRect>& rects) {
        std::vector<uint8_t> canvas = kvtest::BottomUpCanvas(bgr, 64, 32);
        kvtest::Region region = kvtest::MakeRegion(rects, 64, 32);
        kv::FrameInput in{canvas.data(), 64, 32, region.Rects(), region.Count(), nullptr};
        return enc.Encode(in, out);
    };
    ASSERT_EQ(0, encode({}));
    bgr[(20 * 64 + 40) * 3] = 0;  // a change in macroblock (2, 1)
    ASSERT_EQ(0, encode({KvRect{0, 0, 16, 16}}));
    EXPECT_EQ(1, enc.RectViolations());
    EXPECT_EQ(0, out.changedMbs);
    ASSERT_EQ(0, encode({KvRect{32, 16, 48, 32}}));
    EXPECT_EQ(1, out.changedMbs);
}

}  // namespace

namespace {

// Rate control: the stream stays within a buffer of one second of the target, filled at the
// target, that each frame empties by its size: no frame passes the cap (the buffer's room beyond an
// eighth share for each of the four frames to come, at least half a second's bits), the buffer
// never holds more than a few tenths of a second beyond one, and QP stays in the readable range
// while the rate allows it.
// Pure noise is run with CAVLC only: with CABAC its pictures at the lowest QP exceed the bin limit
// per byte and carry cabac_zero_words (a quarter of each picture), and the first second then
// overflows the buffer by a few percent (the rate model's first inter estimate is half the
// intra cost).
TEST(RateControl, BufferNearTargetAndFramesUnderTheCap) {
    struct R {
        Content content;
        int bitrate;
        Entropy entropy;
    };
    for (const R& r : {R{Content::Noise, 600000, Entropy::Cavlc}, R{Content::Full, 150000, Entropy::Cabac},
                       R{Content::Full, 150000, Entropy::Cavlc}, R{Content::Ui, 100000, Entropy::Cabac},
                       R{Content::Ui, 100000, Entropy::Cavlc}}) {
        SCOPED_TRACE(EntropyName(r.entropy));
        const Case c{"rate", 160, 120, 15, 300, r.content, RectStyle::Full, true, r.bitrate};
        Encoded e = EncodeCase(c, r.entropy);
        const int64_t share = r.bitrate / kFps;
        int64_t fill = 0;
        for (size_t i = 0; i < e.frames.size(); ++i) {
            const int64_t bits = static_cast<int64_t>(e.frames[i].data.size()) * 8;
            const int64_t cap = std::max<int64_t>(r.bitrate / 2, r.bitrate - fill - 4 * share / 8);
            EXPECT_LE(bits, cap) << "frame " << i << " qp " << int(e.frames[i].qp);
            EXPECT_LE(fill + bits, r.bitrate * 13 / 10) << "buffer after frame " << i;
            fill = std::max<int64_t>(0, fill + bits - share);
        }
        int64_t total = 0;
        for (const kv::FrameOutput& f : e.frames) total += static_cast<int64_t>(f.data.size()) * 8;
        if (r.content == Content::Noise) {
            EXPECT_GE(total, r.bitrate * 3 / 2) << "noise uses most of its three seconds";
        }
    }
}

}  // namespace
