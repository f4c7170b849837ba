/*
 * Packs bits into bytes, most significant bit first, and wraps a finished payload as a NAL unit.
 * Ue and Se reduce their values to Put calls, which collect bits in m_acc and move whole bytes to
 * m_bytes. A payload must be closed by TrailingBits or AlignWithOnes before its bytes go to
 * AppendNal.
 */
#include "bitwriter.h"

#include <cstring>

namespace kv {

void BitWriter::Put(uint32_t value, int bits) {
    if (bits == 0) return;
    // A width of 32 skips the mask, since shifting 1u by 32 is undefined. At most 7 bits are
    // pending, so 39 fit easily.
    m_acc = (m_acc << bits) | (bits == 32 ? value : (value & ((1u << bits) - 1)));
    m_bits += bits;
    while (m_bits >= 8) {
        m_bits -= 8;
        m_bytes.push_back(static_cast<uint8_t>(m_acc >> m_bits));
    }
}

// For v = 4, the prefix is two zeros and then 5 in three bits: 00101.
void BitWriter::Ue(uint32_t v) {
    const int len = UePrefix(v);
    Put(0, len);
    Put(static_cast<uint32_t>(static_cast<uint64_t>(v) + 1), len + 1);
}

// Maps 0, 1, -1, 2, -2 to 0, 1, 2, 3, 4.
void BitWriter::Se(int32_t v) { Ue(v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * static_cast<int64_t>(v))); }

void BitWriter::TrailingBits() {
    Put(1, 1);
    if (m_bits) Put(0, 8 - m_bits);
}

void BitWriter::AlignWithOnes() {
    if (m_bits) Put(0xFF, 8 - m_bits);
}

void BitWriter::Clear() {
    m_bytes.clear();
    m_acc = 0;
    m_bits = 0;
}

void AppendNal(std::vector<uint8_t>& out, int nalRefIdc, int nalType, const std::vector<uint8_t>& rbsp) {
    out.insert(out.end(), {0, 0, 0, 1, static_cast<uint8_t>((nalRefIdc << 5) | nalType)});
    // Copied in runs between the emulation prevention bytes. Only the bytes after a zero byte need
    // looking at one by one: up to the next zero byte nothing can need a 0x03.
    const uint8_t* const begin = rbsp.data();
    const size_t n = rbsp.size();
    size_t run = 0, i = 0;
    int zeros = 0;
    while (i < n) {
        if (zeros == 0) {
            const void* z = std::memchr(begin + i, 0, n - i);
            if (!z) break;
            i = static_cast<size_t>(static_cast<const uint8_t*>(z) - begin);
        }
        const uint8_t b = begin[i];
        // 00 00 01 becomes 00 00 03 01. Byte i starts the next run, and if zero it counts as the
        // first of a new pair.
        if (zeros >= 2 && b <= 3) {
            out.insert(out.end(), begin + run, begin + i);
            out.push_back(3);
            run = i;
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        ++i;
    }
    out.insert(out.end(), begin + run, begin + n);
    if (n && rbsp.back() == 0) out.push_back(3);
}

}  // namespace kv
