// Writing one encoded unit whole, and keeping the first write failure.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>

// What one write call did: bytes written, and the system error when it failed (0: it succeeded).
struct WriteResult {
    uint32_t written;
    uint32_t error;
};

// The system error reported when a write call neither fails with an error nor writes a byte
// (ERROR_WRITE_FAULT): looping on it would never end.
constexpr uint32_t kWriteMadeNoProgress = 29;

// Writes length bytes through writePart(bytes, n), going on after short writes until everything is
// written or a call fails. Returns 0, or the system error of the call that failed.
template <typename WritePartFn>
uint32_t WriteFully(const uint8_t* bytes, uint32_t length, WritePartFn&& writePart) {
    while (length > 0) {
        WriteResult r = writePart(bytes, length);
        if (r.error) return r.error;
        if (r.written == 0) return kWriteMadeNoProgress;
        const uint32_t done = std::min(r.written, length);
        bytes += done;
        length -= done;
    }
    return 0;
}

// The first system error of a failed write of the output file; traced once at the error level.
class CWriteErrorRecord {
public:
    void Record(uint32_t error);
    uint32_t First() const { return m_dwFirst.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_dwFirst{0};
};
