// 9.3.4.1 to 9.3.4.5, statement by statement.
#include "cabac_reference_encoder.h"

namespace kv::test {

void ReferenceCabacEncoder::StartSlice(bool intraSlice, int cabacInitIdc, int sliceQp) {
    for (int i = 0; i < kCabacContexts; ++i) m_state[i] = InitialCabacState(i, intraSlice, cabacInitIdc, sliceQp);
    m_out.clear();
    m_acc = 0;
    m_nbits = 0;
    InitEngine();
}

void ReferenceCabacEncoder::InitEngine() {
    m_low = 0;
    m_range = 510;
    // The first PutBit after a start carries no information, as m_low begins at 0 in a 10-bit
    // register, so it is dropped.
    m_firstBitFlag = 1;
    m_bitsOutstanding = 0;
}

void ReferenceCabacEncoder::WriteBit(int b) {
    m_acc = static_cast<uint8_t>(m_acc << 1 | b);
    if (++m_nbits == 8) {
        m_out.push_back(m_acc);
        m_acc = 0;
        m_nbits = 0;
    }
}

void ReferenceCabacEncoder::PutBit(int b) {
    if (m_firstBitFlag) {
        m_firstBitFlag = 0;
    } else {
        WriteBit(b);
    }
    // Outstanding bits were waiting for a possible carry and take the opposite value: with two
    // pending, PutBit(1) writes 100 and PutBit(0) writes 011.
    for (; m_bitsOutstanding > 0; --m_bitsOutstanding) WriteBit(1 - b);
}

void ReferenceCabacEncoder::RenormE() {
    while (m_range < 256) {
        if (m_low < 256) {
            PutBit(0);
        } else if (m_low >= 512) {
            m_low -= 512;
            PutBit(1);
        } else {
            // The interval straddles the middle, so the bit is still undecided; it is counted and
            // settled by the next PutBit.
            m_low -= 256;
            ++m_bitsOutstanding;
        }
        m_range <<= 1;
        m_low <<= 1;
    }
}

void ReferenceCabacEncoder::EncodeDecision(int ctxIdx, int bin) {
    int p = m_state[ctxIdx] >> 1, mps = m_state[ctxIdx] & 1;
    const uint32_t lps = kCabacRangeLps[p][(m_range >> 6) & 3];
    m_range -= lps;
    if (bin != mps) {
        m_low += m_range;
        m_range = lps;
        if (p == 0) mps = 1 - mps;
        p = kCabacTransLps[p];
    } else {
        p = kCabacTransMps[p];
    }
    m_state[ctxIdx] = PackCabacState(p, mps);
    RenormE();
}

void ReferenceCabacEncoder::EncodeBypass(int bin) {
    m_low <<= 1;
    if (bin) m_low += m_range;
    // m_low is already doubled here, so the limits are twice those of RenormE: 1024 and 512
    // instead of 512 and 256.
    if (m_low >= 1024) {
        PutBit(1);
        m_low -= 1024;
    } else if (m_low < 512) {
        PutBit(0);
    } else {
        m_low -= 512;
        ++m_bitsOutstanding;
    }
}

void ReferenceCabacEncoder::EncodeTerminate(int bin) {
    m_range -= 2;
    if (!bin) {
        RenormE();
        return;
    }
    m_low += m_range;
    // EncodeFlush
    m_range = 2;
    // With a range of 2 this makes seven shifts. The top two bits of m_low follow, then a 1 that
    // doubles as the stop bit, and zeros up to the byte boundary.
    RenormE();
    PutBit((m_low >> 9) & 1);
    WriteBit((m_low >> 8) & 1);
    WriteBit(1);
    while (m_nbits) WriteBit(0);
    InitEngine();
}

void ReferenceCabacEncoder::PutPcmBytes(const uint8_t* samples, size_t count) {
    // Appends whole bytes past the bit accumulator, so it must follow EncodeTerminate(1), which
    // leaves m_nbits at 0. Context states carry on unchanged.
    m_out.insert(m_out.end(), samples, samples + count);
    InitEngine();
}

}  // namespace kv::test
