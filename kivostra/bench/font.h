// A small built-in 5x7 bitmap font, drawn at any scale with area-coverage anti-aliasing.
#pragma once
#include <string>

#include "canvas.h"

struct TextStyle {
    float scale = 2.0f;  // pixels per font cell; a character is 5x7 cells and advances 6
    Color color;
    bool bold = false;
};

// Draws s with its top-left corner at (x, y) (fractional positions give different edge shading),
// marks the box it covers as text and returns the x after the last character.
float DrawText(Canvas& c, float x, float y, const TextStyle& st, const std::string& s);
float TextWidth(const TextStyle& st, const std::string& s);
