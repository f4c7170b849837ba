// Construction and teardown of the instance object.
#include "instance/screen_capture_win.h"

#include <cwchar>
#include <new>

#include "capture/probe_order.h"
#include "encode/h264_tesk_encode_win.h"
#include "instance/percentage.h"
#include "spool/pack_codec_win.h"
#include "module/paths.h"
#include "module/trace.h"

namespace {

// Bytes per row of a 24-bit image, padded to a multiple of 4.
int64_t Stride24(int64_t width) { return ((width * 24 + 31) / 32) * 4; }

template <typename T>
void FreeArray(T*& p) {
    delete[] p;
    p = nullptr;
}

}  // namespace

void CScreenCapture::SetError(uint32_t code) {
    uint32_t expected = 0;
    m_dwError.compare_exchange_strong(expected, code);
}

CScreenCapture::CScreenCapture(HWND hCapWnd, const wchar_t* pszOutputPath) {
    // A path that does not fit its 260-unit buffer is refused, never cut: the cut name could be
    // another file's, which the instance would then empty, fill or delete. The output path stays
    // empty, so that a start creates no output file.
    bool refused = !BoundedCopy(m_szOutputPath, MAX_PATH, pszOutputPath);
    if (refused) {
        m_szOutputPath[0] = 0;
        SetError(VELKOR_ERROR_CREATEFILE);
        TraceError(L"m_dwError = VELKOR_ERROR_CREATEFILE;pszOutputPath has %d characters, more than 259: refused",
                   static_cast<int32_t>(wcslen(pszOutputPath)));
    }

    // Size: the window's lower-right corner in screen coordinates, which equals its size when its
    // upper-left corner is at the screen origin; the screen's size when there is no window or
    // when a corner coordinate is zero or negative.
    m_hCapWnd = hCapWnd;
    RECT rc = {0, 0, 0, 0};
    if (hCapWnd && IsWindow(hCapWnd)) GetWindowRect(hCapWnd, &rc);
    if (rc.right > 0 && rc.bottom > 0) {
        m_nWidth = rc.right;
        m_nHeight = rc.bottom;
    } else {
        rc.right = GetSystemMetrics(SM_CXSCREEN);
        rc.bottom = GetSystemMetrics(SM_CYSCREEN);
        m_nWidth = rc.right;
        m_nHeight = rc.bottom;
    }
    m_hScreenRgn = CreateRectRgnIndirect(&rc);

    // Buffers. An empty frame, one that does not fit 32-bit sizes, or a failed allocation leaves all
    // three null: the instance reports the memory error and never captures. (The grab surface
    // is made at the first grab.)
    int64_t stride = Stride24(m_nWidth);
    int64_t frameBytes = stride * m_nHeight;
    if (m_nWidth > 0 && m_nHeight > 0 && stride <= INT32_MAX && frameBytes <= INT32_MAX) {
        m_nStride = static_cast<int32_t>(stride);
        m_pFrame = new (std::nothrow) uint8_t[frameBytes];
        m_pRowBuffer = new (std::nothrow) uint8_t[m_nStride];
        m_pProbeOrder = new (std::nothrow) int32_t[m_nHeight];
    }
    if (!m_pFrame || !m_pRowBuffer || !m_pProbeOrder) {
        FreeArray(m_pFrame);
        FreeArray(m_pRowBuffer);
        FreeArray(m_pProbeOrder);
        TraceError(L"m_dwError = VELKOR_ERROR_MEMORY;");
        SetError(VELKOR_ERROR_MEMORY);
    } else {
        BuildProbeOrder(m_pProbeOrder, m_nHeight);
    }

    // Spool files beside the output file: its folder (the whole path when it holds no backslash)
    // joined with "output1.rgb" and "output2.rgb". When either would not fit (a folder of more than
    // 247 characters), neither is created and the output path is dropped as well: nothing of the
    // instance touches a file.
    static const wchar_t* const kSpoolNames[2] = {L"output1.rgb", L"output2.rgb"};
    if (!refused) {
        wchar_t folder[MAX_PATH];
        BoundedCopy(folder, MAX_PATH, m_szOutputPath);
        if (wchar_t* slash = wcsrchr(folder, L'\\')) *slash = 0;
        bool fits = true;
        for (int i = 0; i < 2; ++i) {
            fits = BoundedCopy(m_szSpoolPath[i], MAX_PATH, folder) && fits;
            fits = BoundedAppend(m_szSpoolPath[i], MAX_PATH, L"\\") && fits;
            fits = BoundedAppend(m_szSpoolPath[i], MAX_PATH, kSpoolNames[i]) && fits;
        }
        if (!fits) {
            refused = true;
            m_szSpoolPath[0][0] = m_szSpoolPath[1][0] = 0;
            m_szOutputPath[0] = 0;
            SetError(VELKOR_ERROR_CREATEFILE);
            TraceError(L"m_dwError = VELKOR_ERROR_CREATEFILE;spool paths of %d characters, more than 259: refused",
                       static_cast<int32_t>(wcslen(folder) + wcslen(L"\\") + wcslen(kSpoolNames[0])));
        }
    }
    for (int i = 0; i < 2 && !refused; ++i) {
        m_hSpoolFile[i] = CreateFileW(m_szSpoolPath[i], GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_hSpoolFile[i] != INVALID_HANDLE_VALUE) continue;
        DWORD err = GetLastError();
        SetError(VELKOR_ERROR_CREATEFILE);
        if (i == 0)
            TraceError(L"m_dwError = VELKOR_ERROR_CREATEFILE;dwErr=%d", err);
        else
            TraceError(L"m_dwError = VELKOR_ERROR_CREATEFILE;");
    }

    // The pack codec loads nothing yet; without it every record is stored raw.
    m_pPackCodec = new (std::nothrow) CPackCodec;
}

void CScreenCapture::ReleaseResources() {
    // Only a spool file this instance created is deleted: after a failed creation the name is
    // another's file (or none), and after a refused path the name is empty.
    for (int i = 0; i < 2; ++i) {
        if (!m_hSpoolFile[i]) continue;
        const bool created = m_hSpoolFile[i] != INVALID_HANDLE_VALUE;
        if (created) CloseHandle(m_hSpoolFile[i]);
        m_hSpoolFile[i] = nullptr;
        if (created) DeleteFileW(m_szSpoolPath[i]);
    }
    if (m_hScreenRgn) {
        DeleteObject(m_hScreenRgn);
        m_hScreenRgn = nullptr;
    }
    m_GrabSurface.Release();
    FreeArray(m_pFrame);
    FreeArray(m_pRowBuffer);
    FreeArray(m_pProbeOrder);
    m_pReadFrame.reset();
    m_pLastFrame.reset();
    // Destroying the stage destroys its encoder, frees its libraries and closes the output file.
    delete m_pEncoder;
    m_pEncoder = nullptr;
    if (m_pPackCodec) {
        m_pPackCodec->ReleaseLibrary();
        delete m_pPackCodec;
        m_pPackCodec = nullptr;
    }
}

int32_t CScreenCapture::GetNextProbeRow() { return NextProbeRow(m_pProbeOrder, m_nHeight, m_nProbeCursor); }

int32_t CScreenCapture::GetConvertPercentage() const {
    return ConvertPercentage(m_dwLastConvertedTime.load(), m_dwTotalTimer.load());
}
