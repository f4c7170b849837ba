// A stand-in for the pack library in the tests of its adapter and of the spool writer: a byte
// run-length packer with the library's call contract, and a switch that makes Compress report a
// chosen result or length.
//
// Packed format: u32 unpacked length, then pairs (run length 1..255, byte value).
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {
int g_forcedResult = 0;
int64_t g_forcedLength = -1;
}  // namespace

extern "C" {

// forcedResult != 0: Compress returns it and writes nothing. forcedLength >= 0: Compress
// reports that length (after packing what fits).
void __stdcall SetPackResult(int forcedResult, int forcedLength) {
    g_forcedResult = forcedResult;
    g_forcedLength = forcedLength;
}

int __stdcall Compress(const void* pSrc, void* pDst, uint32_t nLen, uint32_t* pnLen) {
    if (g_forcedResult) return g_forcedResult;
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    // Gives up as soon as the output would reach nLen (the caller keeps only shorter results).
    uint32_t out = 4;
    std::memcpy(d, &nLen, 4);
    for (uint32_t i = 0; i < nLen;) {
        uint32_t run = 1;
        while (i + run < nLen && run < 255 && s[i + run] == s[i]) ++run;
        if (out + 2 >= nLen) {
            out = nLen;
            break;
        }
        d[out++] = static_cast<uint8_t>(run);
        d[out++] = s[i];
        i += run;
    }
    *pnLen = g_forcedLength >= 0 ? static_cast<uint32_t>(g_forcedLength) : out;
    return 0;
}

int __stdcall Decompress(const void* pSrc, void* pDst, uint32_t nLen, uint32_t* pnLen) {
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    uint8_t* d = static_cast<uint8_t*>(pDst);
    uint32_t total;
    std::memcpy(&total, s, 4);
    if (total != nLen) return 2;
    uint32_t out = 0;
    for (const uint8_t* p = s + 4; out < nLen; p += 2) {
        const uint32_t run = p[0];
        if (run == 0 || run > nLen - out) return 3;
        std::memset(d + out, p[1], run);
        out += run;
    }
    *pnLen = out;
    return 0;
}
}
