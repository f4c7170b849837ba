// Construction, loading, configuration, canvas set-up and teardown of the encoder stage.
#include "encode/h264_tesk_encode_win.h"

#include <new>
#include <wchar.h>

#include "encode/canvas_layout.h"
#include "encode/encoder_params.h"
#include "encode/lock_pumping_win.h"
#include "module/module_win.h"
#include "module/trace.h"

namespace {
template <typename Fn>
Fn LookUp(HMODULE hLib, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(hLib, name)));
}

// Loads name.dll from the folder of this module, never through the search path: when the
// module's file name cannot be had, the bare name that remains is refused.
HMODULE LoadBesideModule(const wchar_t* name) {
    wchar_t szPath[MAX_PATH];
    if (!BuildModulePath(g_hModule, szPath, name, L".dll")) return nullptr;
    return LoadLibraryW(szPath);
}
}  // namespace

CH264TeskEncode::CH264TeskEncode() { InitializeCriticalSectionAndSpinCount(&m_csCanvas, 4000); }

CH264TeskEncode::~CH264TeskEncode() {
    Unload();
    m_pMaskPlane.reset();
    m_pCanvas.reset();
    DeleteCriticalSection(&m_csCanvas);
}

int32_t CH264TeskEncode::Load(const wchar_t* pszOutputPath) {
    m_hEncoderLib.reset(LoadBesideModule(L"kivostra"));
    if (m_hEncoderLib) {
        m_pfnCreateEncoder = LookUp<PFN_CreateH264CSEncoder>(m_hEncoderLib.get(), "CreateH264CSEncoder");
        m_pfnDestroyEncoder = LookUp<PFN_DestroyH264CSEncoder>(m_hEncoderLib.get(), "DestroyH264CSEncoder");
    }
    if (m_pfnCreateEncoder && m_pfnDestroyEncoder) m_hMaskLib.reset(LoadBesideModule(L"halvik31"));
    if (m_hMaskLib) m_pfnGetLosslessMask = LookUp<LosslessMaskFn>(m_hMaskLib.get(), "DLCGetLosslessImageMask");
    if (!m_pfnCreateEncoder || !m_pfnDestroyEncoder || !m_pfnGetLosslessMask) {
        Unload();
        return 0;
    }
    // An empty path or one longer than 259 characters creates no file: the instance leaves its
    // output path empty when it refused the host's path, and a cut name could be another file's.
    if (pszOutputPath && (!pszOutputPath[0] || wcsnlen(pszOutputPath, MAX_PATH) == MAX_PATH)) {
        TraceWarning(L"Load: the output path is empty or longer than 259 characters, no output file");
    } else if (pszOutputPath) {
        HANDLE hFile = CreateFileW(pszOutputPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
        if (hFile != INVALID_HANDLE_VALUE) m_hOutputFile.reset(hFile);
    }
    return 1;
}

int32_t CH264TeskEncode::Configure(int32_t nWidth, int32_t nHeight, int32_t nFPS) {
    if (!m_pfnCreateEncoder) return 0;
    if (m_pfnCreateEncoder(&m_pCSEncoder, this) != 0 || !m_pCSEncoder) return 0;
    m_EncoderParams = MakeEncoderParams(nWidth, nHeight, nFPS);
    const int32_t nResult = m_pCSEncoder->Initialize(&m_EncoderParams);
    m_hDirtyRgn.reset(CreateRectRgn(0, 0, 0, 0));
    return nResult == 0 ? 1 : 0;
}

int32_t CH264TeskEncode::SetupCanvas(int32_t nWidth, int32_t nHeight) {
    CPumpingLock lock(&m_csCanvas);
    m_pMaskPlane.reset();
    m_pCanvas.reset();
    m_nCanvasWidth = nWidth;
    m_nCanvasHeight = nHeight;
    size_t nCanvasBytes = 0, nMaskBytes = 0;
    if (CanvasBytes(nWidth, nHeight, nCanvasBytes) && MaskPlaneBytes(nWidth, nHeight, nMaskBytes)) {
        // Zeroed, so that row padding and the 8 spare bytes hold defined values.
        m_pCanvas.reset(new (std::nothrow) uint8_t[nCanvasBytes]());
        m_pMaskPlane.reset(new (std::nothrow) uint8_t[nMaskBytes]());
    }
    if (!m_pCanvas || !m_pMaskPlane)
        TraceWarning(L"SetupCanvas: no memory for a canvas of %d x %d pixels", nWidth, nHeight);
    FillCanvas(m_pCanvas.get(), nWidth, nHeight);
    if (m_hDirtyRgn) SetRectRgn(m_hDirtyRgn.get(), 0, 0, nWidth, nHeight);
    return m_pCanvas && m_pMaskPlane ? 1 : 0;
}

int32_t CH264TeskEncode::DestroyEncoder() {
    if (m_pCSEncoder && m_pfnDestroyEncoder) {
        m_pfnDestroyEncoder(m_pCSEncoder);
        m_pCSEncoder = nullptr;
        m_EncoderParams = {};
    }
    m_hDirtyRgn.reset();
    return 1;
}

int32_t CH264TeskEncode::Unload() {
    if (m_hEncoderLib) {
        DestroyEncoder();
        m_pfnCreateEncoder = nullptr;
        m_pfnDestroyEncoder = nullptr;
        m_hEncoderLib.reset();
    }
    if (m_hMaskLib) {
        m_hMaskLib.reset();
        m_pfnGetLosslessMask = nullptr;
    }
    m_hOutputFile.reset();
    return 1;
}
