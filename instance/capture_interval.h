// Frame-rate dependent settings of a start.
#pragma once
#include <cstdint>

// Wait of the capture thread between steps: 200, 150, 60 ms for 3, 5, 8 fps; `current` otherwise.
uint32_t CaptureIntervalFor(uint32_t fps, uint32_t current);

// The frame period 1000 / fps must be at least 1 ms: a rate outside 1..1000 is replaced by 5.
bool IsUsableFrameRate(uint32_t fps);
