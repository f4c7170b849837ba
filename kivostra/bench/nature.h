// Deterministic pseudo-natural pictures (photo-like colour fields with texture and grain), for the
// photo and video areas of the corpus.
#pragma once
#include <cstdint>

#include "canvas.h"

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c);

// Colour of the picture numbered seed at position (x, y); t varies the grain (0 for a still photo).
Color Nature(float x, float y, uint32_t seed, uint32_t t);

// Fills r with the picture, its origin at the rectangle's top-left corner moved by (panX, panY).
void DrawNature(Canvas& c, const Rect& r, uint32_t seed, float panX, float panY, uint32_t t);
