#include "host/picture_clip_win.h"

#include "host/scene.h"

PictureClip::PictureClip(int w, int h, int frames, uint32_t periodMs)
    : w_(w), h_(h), frames_(frames), periodMs_(periodMs), pictures_(w, h * frames) {
    uint8_t* bits = pictures_.bits();
    if (!bits) return;
    const int stride = pictures_.stride();
    for (int i = 0; i < frames; ++i)
        PaintPhoto(bits + static_cast<size_t>(i) * h * stride, stride, w, h, static_cast<uint32_t>(i) * periodMs);
    GdiFlush();
}

void PictureClip::Draw(HDC dst, int x, int y, int dw, int dh, uint32_t ms) const {
    if (!ok()) return;
    const int i = static_cast<int>(ms / periodMs_ % static_cast<uint32_t>(frames_));
    if (dw == w_ && dh == h_) {
        BitBlt(dst, x, y, w_, h_, pictures_.dc(), 0, i * h_, SRCCOPY);
        return;
    }
    SetStretchBltMode(dst, COLORONCOLOR);
    StretchBlt(dst, x, y, dw, dh, pictures_.dc(), 0, i * h_, w_, h_, SRCCOPY);
}
