// Deterministic pseudo-natural pictures (photo-like colour fields with texture and grain), for the
// photo and video areas of the corpus.
#pragma once
#include <cstdint>

#include "canvas.h"

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c);

// Fills r with the picture numbered seed, its origin at the rectangle's top-left corner moved by
// (panX, panY); t varies the grain (0 for a still photo).
void DrawNature(Canvas& c, const Rect& r, uint32_t seed, float panX, float panY, uint32_t t);
