#include "host/picture_clip_win.h"

#include "host/scene.h"

PictureClip::PictureClip(int w, int h, int frames, uint32_t periodMs)
    : w_(w), h_(h), frames_(frames), periodMs_(periodMs) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h * frames;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_) return;
    bits_ = static_cast<uint8_t*>(bits);
    previous_ = SelectObject(dc_, bitmap_);
    const int stride = ((w * 24 + 31) / 32) * 4;
    for (int i = 0; i < frames; ++i)
        PaintPhoto(bits_ + static_cast<size_t>(i) * h * stride, stride, w, h, static_cast<uint32_t>(i) * periodMs);
    GdiFlush();
}

PictureClip::~PictureClip() {
    if (previous_) SelectObject(dc_, previous_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
}

void PictureClip::Draw(HDC dst, int x, int y, int dw, int dh, uint32_t ms) const {
    if (!bits_) return;
    const int i = static_cast<int>(ms / periodMs_ % static_cast<uint32_t>(frames_));
    if (dw == w_ && dh == h_) {
        BitBlt(dst, x, y, w_, h_, dc_, 0, i * h_, SRCCOPY);
        return;
    }
    SetStretchBltMode(dst, COLORONCOLOR);
    StretchBlt(dst, x, y, dw, dh, dc_, 0, i * h_, w_, h_, SRCCOPY);
}
