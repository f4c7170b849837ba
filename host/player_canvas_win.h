// The player window's picture: a top-down 24-bit DIB section painted with GDI for a play time.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "host/dib_section_win.h"
#include "host/picture_clip_win.h"
#include "host/scene.h"

class PlayerCanvas {
public:
    PlayerCanvas(int width, int height, Programme programme);
    ~PlayerCanvas();
    PlayerCanvas(const PlayerCanvas&) = delete;
    PlayerCanvas& operator=(const PlayerCanvas&) = delete;

    bool ok() const { return bits_ != nullptr; }
    // Paints the recording at ms of totalMs into the canvas.
    void Render(uint32_t ms, uint32_t totalMs);
    // Copies the canvas into the window's client area.
    void Present(HWND hwnd) const;

private:
    void Text(int x, int y, HFONT font, COLORREF colour, const wchar_t* text, int count = -1);
    void Box(int l, int t, int r, int b, COLORREF colour);
    void PaintContent(uint32_t ms, int top, int bottom);
    // The time code's stripes, each `stripe` pixels wide, in rows [top, bottom).
    void PaintTimeCode(uint32_t ms, int top, int bottom, int stripe);
    // The Scroll programme's page in rows [top, bottom).
    void PaintPage(uint32_t ms, int top, int bottom);
    void PaintSeekBar(uint32_t ms, uint32_t totalMs);
    // The Page kind: paragraphs of text, the typed text with its cursor, and perhaps a picture.
    void PaintDocument(const Scene& s, int top, int bottom);

    int width_, height_;
    Programme programme_;
    DibSection picture_;
    // picture_'s stride, device context and pixels.
    int stride_;
    HDC dc_;
    uint8_t* bits_;
    HFONT big_ = nullptr, body_ = nullptr, small_ = nullptr;
    // The Video programme's picture, a quarter of the width; the Wall programme's, at half size
    // and shown doubled over the whole content area.
    std::unique_ptr<PictureClip> clip_;
};
