/*
 * Acquires the context, then the bitmap, then selects it; the destructor undoes only the steps
 * that succeeded.
 */
#include "host/dib_section_win.h"

// Rows round up to 4 bytes: width 5 needs 15 and gets 16.
DibSection::DibSection(int width, int height) : stride_(((width * 24 + 31) / 32) * 4) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_) return;
    bits_ = static_cast<uint8_t*>(bits);
    previous_ = SelectObject(dc_, bitmap_);
}

DibSection::~DibSection() {
    // A bitmap must be deselected before it can be deleted.
    if (previous_) SelectObject(dc_, previous_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
}
