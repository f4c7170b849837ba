// The eight exports: trace the call, reject a null handle, forward to the instance.
#include <windows.h>

#include <cstdint>
#include <new>

#include "api/teskcap.h"
#include "instance/screen_capture_win.h"
#include "module/trace.h"

namespace {
CScreenCapture* Instance(TESKHANDLE h) { return static_cast<CScreenCapture*>(h); }
// Narrows a pointer to the 32 bits that %d takes in the trace lines, so an address from 0x80000000
// up prints as a negative number: 0xFFFFFFFE shows as -2.
int32_t AsInt(const void* p) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p)); }
}  // namespace

extern "C" {

TESKHANDLE __stdcall CreateScreenCapture(void* hCapWnd, const wchar_t* pszOutputPath, uint32_t, uint32_t) {
    TraceInfo(L"CreateScreenCapture, hCapWnd = %d", AsInt(hCapWnd));
    if (!pszOutputPath) return nullptr;
    // With nothrow, a failed allocation of the object gives null, the same answer as a missing
    // path, so the caller has one value to test. A null hCapWnd is passed on, not refused.
    return new (std::nothrow) CScreenCapture(static_cast<HWND>(hCapWnd), pszOutputPath);
}

int32_t __stdcall StartScreenCapture(TESKHANDLE h, uint32_t dwStartTimer, uint32_t dwTotalTimer, uint32_t dwFPS) {
    TraceInfo(L"StartScreenCapture, pInstance = %d, dwStartTimer = %d, dwTotalTimer = %d, dwFPS = %d", AsInt(h),
              dwStartTimer, dwTotalTimer, dwFPS);
    if (!h) return 0;
    Instance(h)->StartCapture(dwStartTimer, dwTotalTimer, dwFPS);
    // The same 0 as for a null handle: a failed start has to be read from GetTeskError.
    return 0;
}

int32_t __stdcall StopScreenCapture(TESKHANDLE h) {
    TraceInfo(L"StopScreenCapture, pInstance = %d", AsInt(h));
    if (!h) return 0;
    Instance(h)->StopCapture();
    return 0;
}

// The one export that leaves no trace line; its 1 tells a live handle from a null one.
int32_t __stdcall SetTeskPlayTimer(TESKHANDLE h, uint32_t dwPlayTimer) {
    if (!h) return 0;
    Instance(h)->SetPlayTimer(dwPlayTimer);
    return 1;
}

int32_t __stdcall DeleteScreenCapture(TESKHANDLE h) {
    TraceInfo(L"DeleteScreenCapture, pInstance = %d", AsInt(h));
    if (!h) return 0;
    // Shutdown must come before the delete, while the object that the worker threads use still
    // exists. The caller has to drop h afterwards.
    Instance(h)->Shutdown();
    delete Instance(h);
    return 1;
}

int32_t __stdcall IsTeskConverting(TESKHANDLE h) {
    TraceInfo(L"IsTeskConverting, pInstance = %d", AsInt(h));
    if (!h) return 0;
    return Instance(h)->m_bConverting.load();
}

int32_t __stdcall GetTeskConvertPercentage(TESKHANDLE h) {
    TraceInfo(L"GetConvertPercentage, pInstance = %d", AsInt(h));
    if (!h) return 0;
    return Instance(h)->GetConvertPercentage();
}

int32_t __stdcall GetTeskError(TESKHANDLE h) {
    TraceInfo(L"GetTeskError, pInstance = %d", AsInt(h));
    if (!h) return 0;
    return static_cast<int32_t>(Instance(h)->m_dwError.load());
}

}  // extern "C"
