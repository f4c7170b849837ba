#include "capture/grab_surface_win.h"

#include <cstring>

BITMAPINFO CGrabSurface::Header(int w, int h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // positive: bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

int CGrabSurface::Make(HDC source, const BITMAPINFO& header) {
    Release();
    m_hDC = CreateCompatibleDC(source);
    if (!m_hDC) return 0;
    void* bits = nullptr;
    m_hBitmap = CreateDIBSection(m_hDC, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_hBitmap || !bits) {
        Release();
        return 0;
    }
    m_hOld = SelectObject(m_hDC, m_hBitmap);
    if (!m_hOld) {
        Release();
        return 0;
    }
    m_pBits = static_cast<uint8_t*>(bits);
    m_nWidth = header.bmiHeader.biWidth;
    m_nHeight = header.bmiHeader.biHeight;
    m_nStride = 4 * m_nWidth;
    return 1;
}

void CGrabSurface::Release() {
    // The previous bitmap back into the context, the context, then the bitmap.
    if (m_hDC && m_hOld) SelectObject(m_hDC, m_hOld);
    if (m_hDC) DeleteDC(m_hDC);
    if (m_hBitmap) DeleteObject(m_hBitmap);
    m_hDC = nullptr;
    m_hBitmap = nullptr;
    m_hOld = nullptr;
    m_pBits = nullptr;
    m_nWidth = m_nHeight = m_nStride = 0;
}

void CGrabSurface::ClearTop(int h) {
    if (h <= 0 || h > m_nHeight) return;
    std::memset(m_pBits + static_cast<size_t>(m_nHeight - h) * m_nStride, 0, static_cast<size_t>(h) * m_nStride);
}
