// The changed area of a whole-window grab: the rectangle around every pixel whose bytes differ from
// the reference frame. The reference is a whole frame in the screen image layout (24-bit,
// bottom-up); the grab is one too, or a 32-bit picture of the same geometry.
#pragma once
#include <cstdint>

#include "capture/pixel_narrow.h"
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

// Over the whole frame, against a 32-bit grab (blue, green, red, unused) of its geometry: returns 1
// and the smallest rectangle that holds every pixel whose blue, green or red byte differs from the
// frame's; 0, with rect untouched, when none does.
int FindChangeInGrab32(const FrameGeometry& g, const uint8_t* frame, const Picture32& grab, ChangeRect& rect);
