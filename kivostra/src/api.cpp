// The exported factory and the IH264CSEncoder object over the encoder core.
#include <new>

#include "encoder.h"
#include "kivostra.h"

namespace {

// Each EncodeFrame call on an initialized object makes exactly one OnBitstream callback, on the
// calling thread before it returns. The data and unit length pointers handed to the sink point
// into m_out, which the next Encode call refills, so a sink that needs the bytes later must copy
// them.
class CKivostraEncoder final : public IH264CSEncoder {
public:
    explicit CKivostraEncoder(IZylCSEncSink* sink) : m_pSink(sink) {}

    int32_t KV_CALL Initialize(const EncoderParams* p) override {
        // Cleared first, so a failed second Initialize leaves the object refusing frames instead
        // of running on half-changed settings.
        m_bInitialized = false;
        if (!p || p->nBFrames != 0 || p->nInputBitCount != 24) return -1;
        kv::EncoderConfig cfg;
        cfg.codedWidth = p->nWidth;
        cfg.codedHeight = p->nHeight;
        cfg.keyInterval = p->nKeyFrameInterval;
        cfg.fps = p->nFrameRate;
        cfg.bitrate = p->nTargetBitrate;
        cfg.rateMode = p->nRateMode;
        cfg.exactRects = (p->dwFlags & KV_FLAG_EXACT_RECTS) != 0;
        cfg.cabac = (p->dwFlags & KV_FLAG_CAVLC) == 0;
        int rc;
        // Exceptions must not cross the exported interface; they become -2 here and in
        // EncodeFrame.
        try {
            rc = m_encoder.Configure(cfg);
        } catch (...) {
            rc = -2;
        }
        m_fps = p->nFrameRate;
        m_bInitialized = rc == 0;
        return rc;
    }

    int32_t KV_CALL EncodeFrame(const uint8_t* pCanvas, const SourcePicture* pPicture) override {
        if (!m_bInitialized) return -1;
        if (!pCanvas || !pPicture || !pPicture->pRects) return NotCoded(1, -1);
        // The region header lies directly before the first rectangle, so pRects must point into
        // such a block, even when the count is zero; a bare array would make this read unrelated
        // memory.
        const KvRegionHeader* header = reinterpret_cast<const KvRegionHeader*>(pPicture->pRects) - 1;
        kv::FrameInput in;
        in.canvas = pCanvas;
        in.width = pPicture->nWidth;
        in.height = pPicture->nHeight;
        in.rects = pPicture->pRects;
        // A count beyond the int range becomes -1 instead of wrapping to some other number.
        in.rectCount = header->nCount > 0x7FFFFFFFu ? -1 : static_cast<int>(header->nCount);
        in.mask = pPicture->pMask;
        int rc;
        try {
            rc = m_encoder.Encode(in, m_out);
        } catch (...) {
            rc = -2;
        }
        if (rc != 0) return NotCoded(rc == -2 ? 2 : 1, rc);
        BitstreamInfo info{};
        info.pData = m_out.data.data();
        info.nUnits = static_cast<int32_t>(m_out.unitLengths.size());
        info.pUnitLengths = m_out.unitLengths.data();
        info.nFrameBytes = static_cast<uint32_t>(m_out.data.size());
        info.nTemporalId = m_out.reference ? 0 : 1;
        info.nSliceUnits = static_cast<uint8_t>(m_out.sliceUnits);
        info.nFrameType = m_out.frameType;
        info.nQp = m_out.qp;
        info.bParameterSets = m_out.parameterSets ? 1 : 0;
        info.dwFrameNumber = m_encoder.FramesEncoded() - 1;
        // Time follows the frame number, not a clock: frame 45 at 30 fps gives 1500 ms. The
        // product is 64-bit because 32 bits would overflow after about 4.29 million frames.
        info.dwTimestampMs = static_cast<uint32_t>(static_cast<uint64_t>(info.dwFrameNumber) * 1000u / static_cast<uint32_t>(m_fps));
        m_pSink->OnBitstream(this, 0, 0, &info);
        return 0;
    }

    int32_t KV_CALL SetOption(int32_t, void*) override { return -1; }

private:
    // Tells the sink that no picture came of this call, and returns rc.
    int32_t NotCoded(uint8_t reason, int32_t rc) {
        BitstreamInfo info{};
        info.nFrameType = KV_FRAME_NOT_CODED;
        info.nReason = reason;
        info.dwFrameNumber = m_encoder.FramesEncoded();
        m_pSink->OnBitstream(this, 0, 0, &info);
        return rc;
    }

    // Not owned: the sink must outlive the encoder.
    IZylCSEncSink* m_pSink;
    kv::Encoder m_encoder;
    kv::FrameOutput m_out;
    bool m_bInitialized = false;
    int m_fps = 1;
};

}  // namespace

extern "C" int32_t KV_CALL CreateH264CSEncoder(IH264CSEncoder** ppEncoder, IZylCSEncSink* pSink) {
    if (!ppEncoder) return -1;
    *ppEncoder = nullptr;
    if (!pSink) return -1;
    CKivostraEncoder* p = new (std::nothrow) CKivostraEncoder(pSink);
    if (!p) return -2;
    *ppEncoder = p;
    return 0;
}

extern "C" int32_t KV_CALL DestroyH264CSEncoder(IH264CSEncoder* pEncoder) {
    // The cast makes delete run the concrete destructor, so only pointers from CreateH264CSEncoder
    // may come here; null does nothing.
    delete static_cast<CKivostraEncoder*>(pEncoder);
    return 0;
}
