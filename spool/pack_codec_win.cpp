#include "spool/pack_codec_win.h"

#include "module/module_win.h"

namespace {

CPackCodec::PFN_PACK LookUp(HMODULE lib, const char* name) {
    return reinterpret_cast<CPackCodec::PFN_PACK>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

}  // namespace

int CPackCodec::EnsureLoaded() {
    if (m_hPackLib) return 1;
    // A full path into this module's own folder: the search path is never consulted.
    wchar_t path[MAX_PATH];
    if (!BuildModulePath(g_hModule, path, L"MORVAK", L".DLL")) return 0;
    HMODULE lib = LoadLibraryW(path);
    if (!lib) return 0;
    PFN_PACK compress = LookUp(lib, "Compress");
    PFN_PACK decompress = LookUp(lib, "Decompress");
    if (!compress || !decompress) {
        FreeLibrary(lib);
        return 0;
    }
    m_pfnCompress = compress;
    m_pfnDecompress = decompress;
    m_hPackLib = lib;
    return 1;
}

int CPackCodec::Compress(const void* pSrc, void* pDst, uint32_t nLen, uint32_t* pnLen) {
    EnsureLoaded();
    if (!m_pfnCompress) return -1;
    return m_pfnCompress(pSrc, pDst, nLen, pnLen);
}

int CPackCodec::Decompress(const void* pSrc, void* pDst, uint32_t nLen, uint32_t* pnLen) {
    EnsureLoaded();
    if (!m_pfnDecompress) return -1;
    return m_pfnDecompress(pSrc, pDst, nLen, pnLen);
}

void CPackCodec::ReleaseLibrary() {
    if (m_hPackLib) FreeLibrary(m_hPackLib);
    m_hPackLib = nullptr;
    m_pfnCompress = nullptr;
    m_pfnDecompress = nullptr;
}
