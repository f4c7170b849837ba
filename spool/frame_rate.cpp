#include "spool/frame_rate.h"

uint32_t FramePeriod(uint32_t dwFPS) {
    if (dwFPS < 1) dwFPS = 1;
    if (dwFPS > 1000) dwFPS = 1000;
    return 1000 / dwFPS;
}

bool ExceedsFrameRate(uint32_t dwTimeStamp, uint32_t dwFrameCount, uint32_t dwFPS) {
    return dwFrameCount > dwTimeStamp / FramePeriod(dwFPS) + 1;
}
