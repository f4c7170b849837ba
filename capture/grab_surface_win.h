// The grab surface: a memory device context with a 32-bit bottom-up DIB section selected into it,
// kept from one grab to the next. A bitmap made for each grab costs more than the grab itself under
// Wine: its pixel memory is fresh, so every page of it faults in and is zeroed during the block
// transfer (about 3 ms of a 4.6 ms whole-window grab at 1920x1080). 32 bits, the screen's depth,
// because a transfer that converts to 24 bits costs as much again.
#pragma once
#include <windows.h>

#include <cstdint>

#include "capture/pixel_narrow.h"

class CGrabSurface {
public:
    CGrabSurface() = default;
    ~CGrabSurface() { Release(); }
    CGrabSurface(const CGrabSurface&) = delete;
    CGrabSurface& operator=(const CGrabSurface&) = delete;

    // The header of a w x h surface: 32-bit, bottom-up, no compression.
    static BITMAPINFO Header(int w, int h);
    bool Fits(int w, int h) const { return m_hDC && w <= m_nWidth && h <= m_nHeight; }
    // Makes a surface compatible with `source` of the header's size (32-bit, bottom-up) in place of
    // the old one. Returns 0 when it cannot be made; there is no surface then.
    int Make(HDC source, const BITMAPINFO& header);
    void Release();

    HDC DC() const { return m_hDC; }
    // Blackens the top h rows: what a transfer does not deliver (a minimised window, the part of a
    // shrunk window beyond its new size) reads black, as from a fresh bitmap, not from an old grab.
    void ClearTop(int h);
    // The top h rows as a bottom-up 32-bit picture.
    Picture32 Picture(int h) const { return {Line(m_nHeight - h), m_nStride}; }

private:
    // Line k of the bottom-up DIB (4 bytes a pixel), k = 0 being the surface's bottom row.
    const uint8_t* Line(int k) const { return m_pBits + static_cast<size_t>(k) * m_nStride; }

    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
    uint8_t* m_pBits = nullptr;
    int m_nWidth = 0, m_nHeight = 0, m_nStride = 0;
};
