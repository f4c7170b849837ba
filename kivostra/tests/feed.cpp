/*
 * Encodes every entry of kSequences twice, once per entropy coder, with a new encoder and scene
 * each time. CollectingSink appends what the encoder delivers to one shared vector, so the result
 * is all streams back to back in loop order. Changing the table, the flags or that order changes
 * the bytes.
 */
#include "feed.h"

#include "scene.h"

namespace kvtest {

namespace {
class CollectingSink : public IZylCSEncSink {
public:
    explicit CollectingSink(std::vector<uint8_t>& out) : m_out(out) {}
    int32_t KV_CALL OnBitstream(IH264CSEncoder*, uint32_t, uint32_t, const BitstreamInfo* p) override {
        // A callback without units adds nothing, and its pData is not read.
        if (p->nUnits > 0) m_out.insert(m_out.end(), p->pData, p->pData + p->nFrameBytes);
        return 0;
    }

private:
    std::vector<uint8_t>& m_out;
};

struct Sequence {
    int width, height, frames, keyInterval, bitrate;
    Content content;
    RectStyle style;
    bool mask;  // an all-natural mask plane (no synthetic marks): moving content runs non-reference pictures
};

const Sequence kSequences[] = {
    {320, 200, 8, 4, 4000000, Content::Ui, RectStyle::Exact, false},
    {97, 61, 4, 300, 150000, Content::Noise, RectStyle::Full, false},
    {176, 144, 14, 300, 400000, Content::Full, RectStyle::Full, true},
    {64, 48, 5, 300, 4000000, Content::Static, RectStyle::Exact, false},
};
}  // namespace

std::vector<uint8_t> FeedSequences(const Factory& f) {
    std::vector<uint8_t> out;
    // Failures return an empty vector, never the streams gathered so far, so callers need only
    // test for empty.
    if (!f.create || !f.destroy) return {};
    // The stage's flags (exact rectangles, effort 5: CABAC), then the same with CAVLC.
    for (uint32_t flags : {0x80000005u, 0x80000005u | KV_FLAG_CAVLC}) {
        for (const Sequence& s : kSequences) {
            CollectingSink sink(out);
            IH264CSEncoder* enc = nullptr;
            if (f.create(&enc, &sink) != 0) return {};
            EncoderParams p{};
            // The coded size is rounded up to whole 16x16 macroblocks: 97x61 becomes 112x64, while
            // the scene and canvas keep 97x61.
            p.nWidth = (s.width + 15) & ~15;
            p.nHeight = (s.height + 15) & ~15;
            p.nKeyFrameInterval = s.keyInterval;
            p.nFrameRate = 5;
            p.dwFlags = flags;
            p.nInputBitCount = 24;
            p.nTargetBitrate = s.bitrate;
            p.nRateMode = 2;
            bool ok = enc->Initialize(&p) == 0;
            Scene scene(s.width, s.height, s.content, s.style);
            std::vector<uint8_t> mask(s.mask ? static_cast<size_t>(s.width) * s.height : 0, 0);
            for (int i = 0; ok && i < s.frames; ++i) {
                const Frame& fr = scene.Next();
                std::vector<uint8_t> canvas = BottomUpCanvas(fr.bgr, s.width, s.height);
                Region region = MakeRegion(fr.rects, s.width, s.height);
                // The mask stride is rounded up to four but the buffer holds width * height bytes,
                // so a masked sequence needs a width divisible by four, as 176 is.
                SourcePicture pic{s.width, s.height, region.Rects(), s.mask ? mask.data() : nullptr, (s.width + 3) & ~3};
                ok = enc->EncodeFrame(canvas.data(), &pic) == 0;
            }
            // Runs before the failure check, so a failed encoder is released too, and while the
            // sink it was given still exists.
            f.destroy(enc);
            if (!ok) return {};
        }
    }
    return out;
}

}  // namespace kvtest
