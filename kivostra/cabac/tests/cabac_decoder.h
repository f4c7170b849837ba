// A CABAC decoding engine (H.264 9.3.1.2, 9.3.3.2) and the syntax-element parsing that matches
// cabac_syntax.h, for tests: streams written by CabacEncoder are decoded back and compared. It
// records every bin it decodes, so tests can compare bin strings with the standard's tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cabac_encoder.h"

namespace kv::test {

constexpr int kBypassCtx = -1;

struct DecodedBin {
    int ctx;  // ctxIdx, kBypassCtx or kCtxTerminate
    int value;
    bool operator==(const DecodedBin& o) const { return ctx == o.ctx && value == o.value; }
};

class CabacDecoder {
public:
    CabacDecoder(const uint8_t* data, size_t size, bool intraSlice, int cabacInitIdc, int sliceQp);

    int DecodeDecision(int ctxIdx);
    int DecodeBypass();
    int DecodeTerminate();
    // After a terminate bin 1 of an I_PCM mb_type: skips pcm_alignment_zero_bits (which must be
    // zero, else Failed()), reads count bytes, restarts the engine.
    void ReadPcmBytes(uint8_t* out, size_t count);

    uint8_t State(int ctxIdx) const { return m_state[ctxIdx]; }
    // Bits consumed so far; after the terminate bin 1 of end_of_slice_flag this is the position
    // just after the rbsp_stop_one_bit.
    size_t BitPosition() const { return m_pos; }
    // Read past the end of the data, or a non-zero alignment bit.
    bool Failed() const { return m_failed; }

    std::vector<DecodedBin> bins;  // every bin decoded, in order

private:
    int ReadBit();
    void StartEngine();

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
    uint32_t m_range = 0, m_offset = 0;
    uint8_t m_state[kCabacContexts];
};

// Parsing of each element of cabac_syntax.h, with the same neighbour arguments.
bool DecodeMbSkipFlag(CabacDecoder& dec, int ctxInc);
int DecodeMbTypeI(CabacDecoder& dec, int ctxInc);
int DecodeMbTypeP(CabacDecoder& dec);
int DecodeSubMbTypeP(CabacDecoder& dec);
int DecodeRefIdx(CabacDecoder& dec, int ctxInc);
int DecodeMvd(CabacDecoder& dec, int absMvdSum, int comp);
int DecodeMbQpDelta(CabacDecoder& dec, bool prevNonZero);
int DecodeIntraChromaPredMode(CabacDecoder& dec, int ctxInc);
int DecodeIntra4x4PredMode(CabacDecoder& dec);  // rem_intra4x4_pred_mode, or -1 for flag 1
int DecodeCodedBlockPattern(CabacDecoder& dec, int cbpA, int cbpB);
// Fills coeffs[0..maxNumCoeff-1]; returns coded_block_flag.
bool DecodeResidualBlock(CabacDecoder& dec, int32_t* coeffs, int maxNumCoeff, int ctxBlockCat, int cbfCtxInc);

}  // namespace kv::test
