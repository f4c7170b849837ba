#include "instance/capture_interval.h"

uint32_t CaptureIntervalFor(uint32_t fps, uint32_t current) {
    switch (fps) {
        case 3: return 200;
        case 5: return 150;
        case 8: return 60;
        default: return current;
    }
}

bool IsUsableFrameRate(uint32_t fps) { return fps >= 1 && fps <= 1000; }
