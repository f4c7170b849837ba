// The changed area of a whole-window grab: the rectangle around every pixel whose bytes differ from
// the reference frame. Both images are whole frames in the screen image layout (24-bit, bottom-up).
#pragma once
#include <cstdint>

#include "capture/row_scan.h"

// A rectangle in window coordinates: left and top inclusive, right and bottom exclusive.
struct ChangeRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Within one rectangle of the frames (inside both): returns 1 and the smallest rectangle inside it
// that holds every pixel of it that differs; 0, with rect untouched, when none does. The alignment
// bytes at the end of a line are never looked at.
int FindChangeWithin(const FrameGeometry& g, const uint8_t* frame, const uint8_t* grab, const ChangeRect& within,
                     ChangeRect& rect);

// A whole-window grab as 32-bit pixels (blue, green, red, unused): bottom-up lines of 4 x width
// bytes, `stride` bytes apart.
struct Picture32 {
    const uint8_t* bits;
    int32_t stride;
};

// The same for a 32-bit grab of the frame's geometry: returns 1 and the smallest rectangle that
// holds every pixel whose blue, green or red byte differs from the frame's; 0, with rect untouched,
// when none does.
int FindChangeAgainst32(const FrameGeometry& g, const uint8_t* frame, const Picture32& grab, ChangeRect& rect);
