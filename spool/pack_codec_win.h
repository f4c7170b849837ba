// CPackCodec: the adapter of MORVAK.DLL, the optional packer of spool payloads. The library is
// looked for in the folder of this module only, loaded at the first call that finds it with both
// entries, and released at teardown. Without it both operations report -1.
#pragma once
#include <windows.h>

#include <cstdint>

class CPackCodec {
public:
    // The library's Compress and Decompress: source, destination, length, and the address of a
    // length that holds nLen on entry and the produced length on success; 0 on success.
    typedef int(__stdcall* PFN_PACK)(const void* pSrc, void* pDst, uint32_t nLen, uint32_t* pnLen);

    CPackCodec() = default;
    ~CPackCodec() { ReleaseLibrary(); }
    CPackCodec(const CPackCodec&) = delete;
    CPackCodec& operator=(const CPackCodec&) = delete;

    // 1 when the library is loaded with both entries (already, or by this call), else 0. A failed
    // load leaves nothing behind and is tried again, with a fresh path, at the next call.
    int EnsureLoaded();
    // -1 when the entry is not available, otherwise what the library returned.
    int Compress(const void* pSrc, void* pDst, uint32_t nLen, uint32_t* pnLen);
    int Decompress(const void* pSrc, void* pDst, uint32_t nLen, uint32_t* pnLen);
    // Frees the library if loaded; all three members null afterwards.
    void ReleaseLibrary();

    HMODULE m_hPackLib = nullptr;
    PFN_PACK m_pfnCompress = nullptr;
    PFN_PACK m_pfnDecompress = nullptr;
};
