// Recording stand-in for kivostra.dll: records what the stage hands the encoder and delivers
// scripted BitstreamInfo cases to the sink from inside EncodeFrame.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "encode/tests/double_files_win.h"
#include "encode/tests/double_format.h"
#include "kivostra.h"

using namespace doubles;

namespace {

void Log(uint32_t tag, const std::string& payload = {}) {
    std::string rec;
    AppendRecord(rec, tag, payload);
    AppendTo(BesideSelf(L"rec"), rec);
}

EncoderConfig Config() {
    EncoderConfig cfg = {0, 0};
    const std::string bytes = CTempFolder::Read(BesideSelf(L"cfg"));
    if (bytes.size() >= sizeof cfg) std::memcpy(&cfg, bytes.data(), sizeof cfg);
    return cfg;
}

class CRecordingEncoder final : public IH264CSEncoder {
public:
    explicit CRecordingEncoder(IZylCSEncSink* sink) : m_pSink(sink) {}

    int32_t KV_CALL Initialize(const EncoderParams* pParams) override {
        Log(REC_INITIALIZE, Bytes(*pParams));
        return Config().nInitializeResult;
    }

    int32_t KV_CALL EncodeFrame(const uint8_t* pCanvas, const SourcePicture* pPicture) override {
        const KvRegionHeader* header = reinterpret_cast<const KvRegionHeader*>(pPicture->pRects) - 1;
        const size_t stride = (size_t(pPicture->nWidth) * 24 + 31) / 32 * 4;
        EncodeRecord rec = {pPicture->nWidth, pPicture->nHeight, pPicture->nAlignedWidth, header->dwSize,
                            header->iType, header->nCount,
                            Fnv1a(pCanvas, stride * size_t(pPicture->nHeight))};
        std::string payload = Bytes(rec);
        payload.append(reinterpret_cast<const char*>(pPicture->pRects), std::min<uint32_t>(header->nCount, 4096) * 16);
        payload.append(reinterpret_cast<const char*>(pPicture->pMask), size_t(pPicture->nWidth) * pPicture->nHeight);
        Log(REC_ENCODE, payload);
        DeliverScript();
        return 0;
    }

    int32_t KV_CALL SetOption(int32_t, void*) override { return -1; }

private:
    void DeliverScript() {
        const std::wstring path = BesideSelf(L"script");
        const std::string script = CTempFolder::Read(path);
        DeleteFileW(path.c_str());
        size_t at = 0;
        for (uint32_t n = 0; at + sizeof(ScriptCase) <= script.size(); ++n) {
            ScriptCase c;
            std::memcpy(&c, script.data() + at, sizeof c);
            at += sizeof c;
            std::vector<uint32_t> lengths(c.nLengths);
            std::memcpy(lengths.data(), script.data() + at, c.nLengths * 4);
            at += c.nLengths * 4;
            size_t total = 0;
            for (uint32_t len : lengths) total += len;
            const std::string data = script.substr(at, total);
            at += total;

            BitstreamInfo info = {};
            info.pData = c.flags & CASE_NULL_DATA ? nullptr : reinterpret_cast<const uint8_t*>(data.data());
            info.nUnits = c.nUnits;
            info.pUnitLengths = c.flags & CASE_NULL_LENGTHS ? nullptr : lengths.data();
            info.nFrameBytes = static_cast<uint32_t>(total);
            info.nSliceUnits = c.b17;
            info.nFrameType = c.b18;
            info.nReason = c.b19;
            info.bParameterSets = c.b21;
            IH264CSEncoder* caller = c.flags & CASE_FOREIGN ? static_cast<IH264CSEncoder*>(&s_foreign) : this;
            Log(REC_SINK_RESULT, Bytes(SinkResult{n, m_pSink->OnBitstream(caller, 0x11111111, 0x22222222, &info)}));
        }
    }

    IZylCSEncSink* m_pSink;
    static CRecordingEncoder s_foreign;  // another encoder object, never handed to the stage
};

CRecordingEncoder CRecordingEncoder::s_foreign(nullptr);

}  // namespace

extern "C" int32_t KV_CALL CreateH264CSEncoder(IH264CSEncoder** ppEncoder, IZylCSEncSink* pSink) {
    const int32_t result = Config().nCreateResult;
    *ppEncoder = result == 0 ? new CRecordingEncoder(pSink) : nullptr;
    if (result == 0) Log(REC_CREATE);
    return result;
}

extern "C" int32_t KV_CALL DestroyH264CSEncoder(IH264CSEncoder* pEncoder) {
    Log(REC_DESTROY);
    delete static_cast<CRecordingEncoder*>(pEncoder);
    return 0;
}
