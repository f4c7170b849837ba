// What the test doubles of kivostra.dll and halvik31.dll record and how they are scripted. Each
// double keeps its files beside itself, named after its own module: "<name>.rec" (records, appended),
// "<name>.cfg" and "<name>.script" (read by the double, written by the test).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kivostra.h"

namespace doubles {

enum : uint32_t {
    REC_CREATE = 1,   // payload: none
    REC_INITIALIZE,   // EncoderParams
    REC_ENCODE,       // EncodeRecord, then its rectangles, then the mask plane (width x height bytes)
    REC_SINK_RESULT,  // SinkResult
    REC_DESTROY,      // none
    REC_MASK_CALL,    // MaskCallRecord
};

struct EncodeRecord {
    int32_t nWidth, nHeight, nAlignedWidth;
    uint32_t dwHeaderSize, iHeaderType, nCount;  // the KvRegionHeader before the rectangles
    uint64_t canvasHash;                         // of height x ((width x 24 + 31) / 32) x 4 bytes
};

struct SinkResult {
    uint32_t nCase;
    int32_t nResult;
};

struct MaskCallRecord {
    int32_t nWidth, nHeight;
    uint64_t pixelHash;  // of width x height x 4 bytes
};

// "kivostra.cfg": what CreateH264CSEncoder and Initialize answer (0 without the file).
struct EncoderConfig {
    int32_t nCreateResult, nInitializeResult;
};

// "kivostra.script": cases delivered to the sink, each in its own OnBitstream call, from inside the
// next EncodeFrame; the double deletes the file once it has delivered it. Each case is this
// header, nLengths 32-bit lengths and then the bytes of the units.
enum : uint32_t { CASE_FOREIGN = 1, CASE_NULL_DATA = 2, CASE_NULL_LENGTHS = 4 };
struct ScriptCase {
    int32_t nUnits;
    uint8_t b17, b18, b19, b21;
    uint32_t flags;
    uint32_t nLengths;
};

// "halvik31.script": one entry per call, in call order (the last one repeats; without the file every
// call answers 1 with xor 0). The mask byte of each pixel is its blue byte xor the entry's value,
// written whatever the answer.
struct MaskAnswer {
    int32_t nResult;
    uint32_t xorValue;
};

inline uint64_t Fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

struct Record {
    uint32_t tag;
    std::string payload;
    template <typename T>
    T As(size_t offset = 0) const {
        T v;
        std::memcpy(&v, payload.data() + offset, sizeof v);
        return v;
    }
};

inline void AppendRecord(std::string& out, uint32_t tag, const std::string& payload) {
    const uint32_t size = static_cast<uint32_t>(payload.size());
    out.append(reinterpret_cast<const char*>(&tag), 4);
    out.append(reinterpret_cast<const char*>(&size), 4);
    out += payload;
}

inline std::vector<Record> ParseRecords(const std::string& bytes) {
    std::vector<Record> out;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        uint32_t tag, size;
        std::memcpy(&tag, bytes.data() + at, 4);
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (at + 8 + size > bytes.size()) break;
        out.push_back({tag, bytes.substr(at + 8, size)});
        at += 8 + size;
    }
    return out;
}

template <typename T>
std::string Bytes(const T& v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace doubles
