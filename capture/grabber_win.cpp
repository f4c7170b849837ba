// The screen grabber: copies one rectangle of the captured window into a caller's buffer as a
// 24-bit bottom-up DIB. Every graphics object lives only within one grab; the window's device
// context is held only for the block transfer.
#include <algorithm>
#include <memory>
#include <new>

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

struct CMemoryDC {
    HDC m_hDC;
    explicit CMemoryDC(HDC compatible) : m_hDC(CreateCompatibleDC(compatible)) {}
    ~CMemoryDC() {
        if (m_hDC) DeleteDC(m_hDC);
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
};

struct CBitmap {
    HBITMAP m_hBitmap = nullptr;
    ~CBitmap() {
        if (m_hBitmap) DeleteObject(m_hBitmap);
    }
};

// Selects an object into a device context and puts the previous one back.
struct CSelection {
    HDC m_hDC;
    HGDIOBJ m_hOld;
    CSelection(HDC dc, HGDIOBJ obj) : m_hDC(dc), m_hOld(SelectObject(dc, obj)) {}
    ~CSelection() {
        if (m_hOld) SelectObject(m_hDC, m_hOld);
    }
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;
};

// A BITMAPINFOHEADER followed by one colour-table entry that stays zero.
static_assert(sizeof(BITMAPINFO) == 44, "the DIB header block is 44 bytes");

}  // namespace

int CScreenCapture::CaptureRect(const RECT* pRect, uint8_t* pDest) {
    const int w = pRect->right - pRect->left;
    const int h = pRect->bottom - pRect->top;

    // Released in reverse: the previous bitmap back into the memory context, the context, the bitmap.
    CWindowDC source(m_hCapWnd);
    CBitmap bitmap;
    CMemoryDC memory(source.Get());
    bitmap.m_hBitmap = CreateCompatibleBitmap(source.Get(), w, h);
    CSelection selection(memory.m_hDC, bitmap.m_hBitmap);
    BitBlt(memory.m_hDC, 0, 0, w, h, source.Get(), pRect->left, pRect->top, SRCCOPY | CAPTUREBLT);
    source.Release();

    BITMAP bm = {};
    GetObjectW(bitmap.m_hBitmap, sizeof bm, &bm);

    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[sizeof(BITMAPINFO)]);
    if (!block) {
        SetError(VELKOR_ERROR_MEMORY);
        TraceError(L"m_dwError = VELKOR_ERROR_MEMORY;");
        return 0;
    }
    if (!pDest) return 0;
    std::fill(block.get(), block.get() + sizeof(BITMAPINFO), uint8_t{0});
    BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(block.get());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = bm.bmWidth;
    info->bmiHeader.biHeight = bm.bmHeight;  // positive: bottom-up
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biCompression = BI_RGB;
    return GetDIBits(memory.m_hDC, bitmap.m_hBitmap, 0, bm.bmHeight, pDest, info, DIB_RGB_COLORS);
}
