// The CABAC encoding engine exactly as 9.3.4 writes it (PutBit with bitsOutstanding, one bit at a
// time), for tests and the bench: CabacEncoder must produce the same bytes, faster.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cabac_encoder.h"

namespace kv::test {

class ReferenceCabacEncoder {
public:
    void StartSlice(bool intraSlice, int cabacInitIdc, int sliceQp);
    void EncodeDecision(int ctxIdx, int bin);
    void EncodeBypass(int bin);
    // bin 1: EncodeFlush, then zero bits to the byte boundary, then the engine restarts.
    void EncodeTerminate(int bin);
    void PutPcmBytes(const uint8_t* samples, size_t count);
    const std::vector<uint8_t>& Bytes() const { return m_out; }

private:
    void InitEngine();
    void RenormE();
    void PutBit(int b);
    void WriteBit(int b);

    uint32_t m_low = 0, m_range = 510;
    int m_firstBitFlag = 1;
    uint32_t m_bitsOutstanding = 0;
    uint8_t m_state[kCabacContexts] = {};
    std::vector<uint8_t> m_out;
    uint8_t m_acc = 0;
    int m_nbits = 0;
};

}  // namespace kv::test
