// The two exports of MORVAK.DLL, __stdcall with undecorated names (morvak.def).
#include <cstdint>

#include "morvak/pack.h"

namespace {
// The caller's packed buffer holds 512 bytes beyond the longest packed form of nLen bytes,
// which is nLen - 1.
constexpr uint64_t kInputSlack = 512;
}  // namespace

// Results: 0 done, 1 not done (the packed form would not be shorter, or the input is not packed
// data of nLen bytes), 2 out of memory. No exception leaves the DLL.
extern "C" int32_t __stdcall Compress(const void* pSrc, void* pDst, uint32_t nLen, uint32_t* pnLen) try {
    uint32_t packed = 0;
    if (!pSrc || !pDst || !pnLen ||
        !morvak::Pack(static_cast<const uint8_t*>(pSrc), nLen, static_cast<uint8_t*>(pDst), &packed))
        return 1;
    *pnLen = packed;
    return 0;
} catch (...) {
    return 2;
}

extern "C" int32_t __stdcall Decompress(const void* pSrc, void* pDst, uint32_t nLen, uint32_t* pnLen) try {
    const uint64_t readable = uint64_t(nLen) - 1 + kInputSlack;
    if (!pSrc || !pDst || !pnLen ||
        !morvak::Unpack(static_cast<const uint8_t*>(pSrc), readable > SIZE_MAX ? SIZE_MAX : size_t(readable),
                        static_cast<uint8_t*>(pDst), nLen))
        return 1;
    *pnLen = nLen;
    return 0;
} catch (...) {
    return 2;
}
