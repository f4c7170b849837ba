// The screen grabber: copies one rectangle of the captured window into a caller's buffer as a
// 24-bit bottom-up DIB, through the instance's grab surface (made at the first grab, kept until the
// instance's resources are released). The window's device context is held only for the block
// transfer.
#include <algorithm>
#include <memory>
#include <new>

#include "capture/pixel_narrow.h"
#include "capture/row_scan.h"
#include "instance/screen_capture_win.h"
#include "module/trace.h"

namespace {

class CWindowDC {
public:
    explicit CWindowDC(HWND hWnd) : m_hWnd(hWnd), m_hDC(GetDC(hWnd)) {}
    ~CWindowDC() { Release(); }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC Get() const { return m_hDC; }
    void Release() {
        if (m_hDC) ReleaseDC(m_hWnd, m_hDC);
        m_hDC = nullptr;
    }

private:
    HWND m_hWnd;
    HDC m_hDC;
};

// A BITMAPINFOHEADER followed by one colour-table entry that stays zero.
static_assert(sizeof(BITMAPINFO) == 44, "the DIB header block is 44 bytes");

}  // namespace

int CScreenCapture::CaptureRect(const RECT* pRect, uint8_t* pDest) {
    if (!pDest) return 0;
    const int h = TransferRect(pRect);
    const int w = pRect->right - pRect->left;
    if (h) ReadTransferred(w, h, {0, 0, w, h}, pDest);
    return h;
}

int CScreenCapture::TransferRect(const RECT* pRect) {
    const int w = pRect->right - pRect->left;
    const int h = pRect->bottom - pRect->top;
    if (w <= 0 || h <= 0) return 0;

    CWindowDC source(m_hCapWnd);
    if (!source.Get()) return 0;  // a destroyed window
    if (!m_GrabSurface.Fits(w, h) && !MakeGrabSurface(source.Get(), std::max(w, m_nWidth), std::max(h, m_nHeight)))
        return 0;
    m_GrabSurface.ClearTop(h);
    const BOOL copied = BitBlt(m_GrabSurface.DC(), 0, 0, w, h, source.Get(), pRect->left, pRect->top,
                               SRCCOPY | CAPTUREBLT);
    source.Release();
    if (!copied) return 0;
    GdiFlush();  // the transfer is in the surface's bits before they are read
    return h;
}

void CScreenCapture::ReadTransferred(int w, int h, const RECT& part, uint8_t* pDest) {
    const Picture32 grab = m_GrabSurface.Picture(h);
    const int stride = Stride24(w), cols = part.right - part.left;
    for (int row = part.top; row < part.bottom; ++row) {
        uint8_t* line = pDest + static_cast<size_t>(h - 1 - row) * stride;
        NarrowRow32To24(line + 3 * part.left, grab.bits + static_cast<size_t>(h - 1 - row) * grab.stride + 4 * part.left,
                        cols);
        if (part.right == w) std::fill(line + 3 * w, line + stride, uint8_t{0});
    }
}

int CScreenCapture::MakeGrabSurface(HDC source, int w, int h) {
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[sizeof(BITMAPINFO)]);
    if (block) {
        BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(block.get());
        *info = CGrabSurface::Header(w, h);
        if (m_GrabSurface.Make(source, *info)) return 1;
    }
    SetError(VELKOR_ERROR_MEMORY);
    TraceError(L"m_dwError = VELKOR_ERROR_MEMORY;");
    return 0;
}
