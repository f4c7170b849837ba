#include "morvak/pack.h"

#include <vector>

#include "morvak/format.h"

namespace morvak {
namespace {

using namespace format;

constexpr int kHashBits = 14;
constexpr uint32_t kMinExplicit = 8;  // an explicit distance costs 2 to 4 bytes: only longer matches pay

inline uint32_t Hash6(const uint8_t* p) {
    return static_cast<uint32_t>(((Load64(p) << 16) * 0x9E3779B185EBCA87ull) >> (64 - kHashBits));
}

inline uint32_t VarintSize(uint32_t v) {
    uint32_t n = 1;
    while (v >= 0x80) v >>= 7, ++n;
    return n;
}

inline uint8_t* PutVarint(uint8_t* p, uint32_t v) {
    while (v >= 0x80) *p++ = static_cast<uint8_t>(v | 0x80), v >>= 7;
    *p++ = static_cast<uint8_t>(v);
    return p;
}

// Length of the common run of a and the earlier b, up to end.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, const uint8_t* end) {
    const uint8_t* start = a;
    while (a + 16 <= end && ((Load64(a) ^ Load64(b)) | (Load64(a + 8) ^ Load64(b + 8))) == 0) a += 16, b += 16;
    while (a + 8 <= end) {
        const uint64_t diff = Load64(a) ^ Load64(b);
        if (diff) return static_cast<uint32_t>(a - start) + (__builtin_ctzll(diff) >> 3);
        a += 8, b += 8;
    }
    while (a < end && *a == *b) ++a, ++b;
    return static_cast<uint32_t>(a - start);
}

struct Slot {
    uint32_t pos;
    uint32_t head;  // the 4 bytes at pos
};

class SequenceWriter {
public:
    SequenceWriter(uint8_t* out, uint8_t* limit) : op_(out), limit_(limit) {}

    // Literals followed by a match (kind, length, explicit distance). False, writing nothing,
    // when the sequence would pass the limit.
    bool Put(const uint8_t* lit, uint32_t litLen, uint32_t kind, uint32_t matchLen, uint32_t dist) {
        const uint32_t m = matchLen - kMinMatch, shortM = m < kMatchShort ? m : kMatchShort;
        const size_t tail = (kind == kExplicit ? VarintSize(dist) : 0) + (shortM == kMatchShort ? VarintSize(m - kMatchShort) : 0);
        if (!PutLiterals(lit, litLen, kind, tail)) return false;
        *token_ |= static_cast<uint8_t>(shortM);
        if (kind == kExplicit) op_ = PutVarint(op_, dist);
        if (shortM == kMatchShort) op_ = PutVarint(op_, m - kMatchShort);
        return true;
    }
    // The closing literals, after which the output is complete.
    bool PutLast(const uint8_t* lit, uint32_t litLen) { return litLen == 0 || PutLiterals(lit, litLen, 0, 0); }

    uint8_t* End() const { return op_; }

private:
    // The token and the literals, when they and tail more bytes fit.
    bool PutLiterals(const uint8_t* lit, uint32_t litLen, uint32_t kind, size_t tail) {
        const uint32_t shortL = litLen < kLitShort ? litLen : kLitShort;
        const size_t need = 1 + (shortL == kLitShort ? VarintSize(litLen - kLitShort) : 0) + size_t(litLen) + tail;
        if (size_t(limit_ - op_) < need) return false;
        token_ = op_++;
        *token_ = Token(shortL, kind, 0);
        if (shortL == kLitShort) op_ = PutVarint(op_, litLen - kLitShort);
        std::memcpy(op_, lit, litLen);
        op_ += litLen;
        return true;
    }

    uint8_t* op_;
    uint8_t* limit_;
    uint8_t* token_ = nullptr;
};

}  // namespace

bool Pack(const uint8_t* src, uint32_t len, uint8_t* dst, uint32_t* packedLen) {
    if (len <= kHeaderSize + 1) return false;
    const uint32_t stride = DetectStride(src, len);
    SequenceWriter out(dst + kHeaderSize, dst + len - 1);
    std::vector<Slot> table(size_t(1) << kHashBits, Slot{0, Load32(src)});

    const uint8_t* const end = src + len;
    const uint8_t* const scanEnd = end - 8;  // the hash reads 8 bytes
    const uint8_t* ip = src;
    const uint8_t* anchor = src;
    ColumnDistances columns(stride);
    while (ip < scanEnd) {
        const uint32_t pos = static_cast<uint32_t>(ip - src);
        uint32_t bestLen = 0, bestKind = 0, bestDist = 0;
        // A candidate is measured only when it could beat the best so far: its first 4 bytes
        // agree, and so does the byte just past the best match.
        auto tryDistance = [&](uint32_t dist, uint32_t kind) {
            const uint8_t* m = ip - dist;
            if (Load32(m) != Load32(ip)) return;
            if (bestLen != 0 && (bestLen >= size_t(end - ip) || m[bestLen] != ip[bestLen])) return;
            const uint32_t n = MatchLength(ip, m, end);
            if (n > bestLen) bestLen = n, bestKind = kind, bestDist = dist;
        };
        if (stride != 0 && pos >= stride) tryDistance(stride, kStride);
        if (pos >= kPixel) tryDistance(kPixel, kLeftPixel);
        const uint32_t columnDist = columns.Get();
        if (columnDist != 0 && pos >= columnDist) tryDistance(columnDist, kColumn);

        // The slot keeps the first bytes of its position too, so that a stale slot is told
        // apart without reading the frame far back.
        Slot& slot = table[Hash6(ip)];
        const uint32_t head = Load32(ip), dist = pos - slot.pos;
        const bool sameHead = slot.head == head;
        slot = {pos, head};
        if (sameHead && dist != 0 && dist != stride && dist != kPixel && dist != columnDist &&
            (bestLen == 0 || (bestLen < size_t(end - ip) && ip[bestLen] == (ip - dist)[bestLen]))) {
            const uint32_t n = MatchLength(ip, ip - dist, end);
            if (n >= kMinExplicit && n > bestLen + VarintSize(dist))
                bestLen = n, bestKind = kExplicit, bestDist = dist;
        }

        if (bestLen < kMinMatch) {
            const uint32_t step = 1 + static_cast<uint32_t>((ip - anchor) >> 6);  // faster through data that does not repeat
            ip += step;
            columns.Advance(step);
            continue;
        }
        if (!out.Put(anchor, static_cast<uint32_t>(ip - anchor), bestKind, bestLen, bestDist)) return false;
        if (bestKind >= kColumn) columns.Set(bestDist, bestLen);
        columns.Advance(bestLen);
        ip += bestLen;
        anchor = ip;
        if (ip < scanEnd) table[Hash6(ip - 2)] = {pos + bestLen - 2, Load32(ip - 2)};
    }
    if (!out.PutLast(anchor, static_cast<uint32_t>(end - anchor))) return false;

    const uint32_t total = static_cast<uint32_t>(out.End() - dst);
    std::memcpy(dst, kMagic, 4);
    Store32(dst + 4, len);
    Store32(dst + 8, total);
    Store32(dst + 12, stride);
    *packedLen = total;
    return true;
}

}  // namespace morvak
