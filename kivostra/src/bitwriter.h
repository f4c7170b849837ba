// Bit writer for RBSP payloads and the NAL unit wrapper (start code, emulation prevention).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tables.h"

namespace kv {

class BitWriter {
public:
    void Put(uint32_t value, int bits);  // bits <= 32
    void Put(Vlc v) { Put(v.code, v.len); }
    void Ue(uint32_t v);
    void Se(int32_t v);
    void TrailingBits();  // rbsp_stop_one_bit and alignment zeros
    void AlignWithOnes();  // cabac_alignment_one_bits up to the byte boundary
    void Clear();  // empty again; the buffer keeps its room
    // Complete only after TrailingBits or AlignWithOnes.
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_acc = 0;
    int m_bits = 0;
};

// Leading zero bits of ue(v): floor(log2(v + 1)).
inline int UePrefix(uint32_t v) { return 63 - __builtin_clzll(static_cast<uint64_t>(v) + 1); }

// Bits of ue(v) / se(v) for a value, for cost estimates (the motion search's inner loop).
inline int UeBits(uint32_t v) { return 2 * UePrefix(v) + 1; }
inline int SeBits(int32_t v) { return UeBits(v > 0 ? 2 * v - 1 : -2 * v); }

// Appends start code 00 00 00 01, the NAL header byte and the payload with emulation prevention.
// A payload that ends in a zero byte (cabac_zero_words) gets the final 0x03 a NAL unit then needs.
void AppendNal(std::vector<uint8_t>& out, int nalRefIdc, int nalType, const std::vector<uint8_t>& rbsp);

}  // namespace kv
