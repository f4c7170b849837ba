// A looping clip of photo-like pictures, painted once into one DIB section (the pictures stacked
// top to bottom) so that playing it costs a block transfer per picture, as a player that decodes
// ahead would.
#pragma once
#include <windows.h>

#include <cstdint>

#include "host/dib_section_win.h"

class PictureClip {
public:
    // frames pictures of w x h pixels, one every periodMs of play time.
    PictureClip(int w, int h, int frames, uint32_t periodMs);
    PictureClip(const PictureClip&) = delete;
    PictureClip& operator=(const PictureClip&) = delete;

    bool ok() const { return pictures_.bits() != nullptr; }
    // Draws the picture for play time ms into dst at (x, y), stretched to dw x dh.
    void Draw(HDC dst, int x, int y, int dw, int dh, uint32_t ms) const;

private:
    int w_, h_, frames_;
    uint32_t periodMs_;
    DibSection pictures_;  // frames_ pictures of w_ x h_, stacked top to bottom
};
