// Frame-rate arithmetic shared by the spool writer's skip rule and the converter's pacing.
#pragma once
#include <cstdint>

// Milliseconds per frame, 1000 / fps rounded down (333 at 3 fps, 200 at 5, 125 at 8). A rate
// outside 1..1000 is taken as its nearest limit, so the period is never 0.
uint32_t FramePeriod(uint32_t dwFPS);

// Whether frameCount frames already passed on run ahead of the frame rate at timeStamp:
// frameCount > timeStamp / period + 1.
bool ExceedsFrameRate(uint32_t dwTimeStamp, uint32_t dwFrameCount, uint32_t dwFPS);
