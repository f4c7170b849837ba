// Exact dirty rectangles of a frame: the bounding box of the changed pixels inside each region
// that was repainted.
#pragma once
#include <string>
#include <vector>

#include "canvas.h"

// Regions without a changed pixel are dropped. A changed pixel outside every painted region is a
// fault of the scene: the result is false and error names the pixel.
bool ExactChanges(const Canvas& before, const Canvas& after, const std::vector<Rect>& painted,
                  std::vector<Rect>& out, std::string& error);
