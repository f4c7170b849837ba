#include "morvak/format.h"
#include "morvak/pack.h"

namespace morvak {
namespace {

using namespace format;

constexpr size_t kChunk = 16;

// Reads a varint of at most kMaxVarint bytes that must not pass limit.
inline bool GetVarint(const uint8_t*& ip, const uint8_t* iend, uint64_t limit, uint64_t* value) {
    uint64_t v = 0;
    for (uint32_t i = 0, shift = 0; i < kMaxVarint; ++i, shift += 7) {
        if (ip == iend) return false;
        const uint8_t b = *ip++;
        v |= uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            if (v > limit) return false;
            *value = v;
            return true;
        }
    }
    return false;
}

// Copies n literals. Whole chunks may read and write up to 15 bytes past n where both the input
// and the output have that room.
inline void CopyLiterals(uint8_t* op, const uint8_t* src, size_t n, size_t outRoom, size_t inRoom) {
    if (outRoom >= n + kChunk && inRoom >= n + kChunk) {
        for (size_t i = 0; i < n; i += kChunk) std::memcpy(op + i, src + i, kChunk);
        return;
    }
    size_t i = 0;
    for (; i + kChunk <= n; i += kChunk) std::memcpy(op + i, src + i, kChunk);
    for (; i < n; ++i) op[i] = src[i];
}

// Copies a match of n bytes from dist bytes back, repeating the pattern when dist is short.
inline void CopyMatch(uint8_t* op, size_t dist, size_t n, size_t room) {
    if (dist < kChunk) {
        // Write the pattern byte by byte until a whole number of periods covers a chunk, then
        // copy from that many periods back.
        const size_t period = dist * ((kChunk + dist - 1) / dist);
        const size_t head = n < period ? n : period;
        for (size_t i = 0; i < head; ++i) op[i] = op[i - dist];
        if (head == n) return;
        op += head, n -= head, room -= head, dist = period;
    }
    // A chunk read from dist >= 16 back never overlaps the bytes it writes. The source lies
    // wholly in the output written so far only if the loop advances in order, which it does.
    if (room >= n + kChunk) {
        for (size_t i = 0; i < n; i += kChunk) std::memcpy(op + i, op + i - dist, kChunk);
        return;
    }
    size_t i = 0;
    for (; i + kChunk <= n; i += kChunk) std::memcpy(op + i, op + i - dist, kChunk);
    for (; i < n; ++i) op[i] = op[i - dist];
}

}  // namespace

bool Unpack(const uint8_t* src, size_t srcSize, uint8_t* dst, uint32_t len) {
    if (srcSize < kHeaderSize || std::memcmp(src, kMagic, 4) != 0 || Load32(src + 4) != len) return false;
    const uint32_t packed = Load32(src + 8), stride = Load32(src + 12);
    if (packed < kHeaderSize || packed >= len || packed > srcSize) return false;
    if (stride % 4 != 0 || stride > len / 2) return false;  // as DetectStride chooses it

    const uint8_t* ip = src + kHeaderSize;
    const uint8_t* const iend = src + packed;
    uint8_t* op = dst;
    uint8_t* const oend = dst + len;
    ColumnDistances columns(stride);
    while (op < oend) {
        if (ip == iend) return false;
        const uint32_t token = *ip++;
        uint64_t lit = TokenLit(token);
        if (lit == kLitShort) {
            if (!GetVarint(ip, iend, len, &lit)) return false;
            lit += kLitShort;
        }
        if (lit > size_t(iend - ip) || lit > size_t(oend - op)) return false;
        CopyLiterals(op, ip, lit, size_t(oend - op), size_t(iend - ip));
        ip += lit, op += lit;
        if (op == oend) {
            if (TokenKind(token) != 0 || TokenMatch(token) != 0) return false;
            break;
        }
        columns.Advance(lit);

        const uint32_t kind = TokenKind(token);
        uint64_t dist = 0;
        switch (kind) {
            case kStride: dist = stride; break;
            case kLeftPixel: dist = kPixel; break;
            case kColumn: dist = columns.Get(); break;
            case kExplicit:
                if (!GetVarint(ip, iend, len, &dist)) return false;
                break;
        }
        uint64_t match = TokenMatch(token);
        if (match == kMatchShort) {
            if (!GetVarint(ip, iend, len, &match)) return false;
            match += kMatchShort;
        }
        match += kMinMatch;
        if (dist == 0 || dist > size_t(op - dst) || match > size_t(oend - op)) return false;
        CopyMatch(op, dist, match, size_t(oend - op));
        op += match;
        if (kind >= kColumn) columns.Set(static_cast<uint32_t>(dist), match);
        columns.Advance(match);
    }
    return ip == iend;
}

}  // namespace morvak
