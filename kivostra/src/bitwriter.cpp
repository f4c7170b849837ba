#include "bitwriter.h"

namespace kv {

void BitWriter::Put(uint32_t value, int bits) {
    if (bits == 0) return;
    m_acc = (m_acc << bits) | (bits == 32 ? value : (value & ((1u << bits) - 1)));
    m_bits += bits;
    while (m_bits >= 8) {
        m_bits -= 8;
        m_bytes.push_back(static_cast<uint8_t>(m_acc >> m_bits));
    }
}

void BitWriter::Ue(uint32_t v) {
    const int len = UePrefix(v);
    Put(0, len);
    Put(static_cast<uint32_t>(static_cast<uint64_t>(v) + 1), len + 1);
}

void BitWriter::Se(int32_t v) { Ue(v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * static_cast<int64_t>(v))); }

void BitWriter::TrailingBits() {
    Put(1, 1);
    if (m_bits) Put(0, 8 - m_bits);
}

void BitWriter::AlignWithOnes() {
    if (m_bits) Put(0xFF, 8 - m_bits);
}

void AppendNal(std::vector<uint8_t>& out, int nalRefIdc, int nalType, const std::vector<uint8_t>& rbsp) {
    out.insert(out.end(), {0, 0, 0, 1, static_cast<uint8_t>((nalRefIdc << 5) | nalType)});
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    if (!rbsp.empty() && rbsp.back() == 0) out.push_back(3);
}

}  // namespace kv
