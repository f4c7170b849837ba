#include "capture/capture_schedule.h"

uint32_t GetNextKeyFrameTime(uint32_t x) { return (x / kKeyFrameInterval + 1) * kKeyFrameInterval; }

CaptureStepKind AdvanceKeyFrameSchedule(uint32_t t, uint32_t captureStart, uint32_t& lastCaptureTime,
                                        uint32_t& lastKeyFrameTime) {
    uint32_t e = t - captureStart;
    if (static_cast<int32_t>(e) < 0) e = 0;
    if (e <= lastCaptureTime) return CaptureStepKind::kDeclined;
    lastCaptureTime = e;
    const uint32_t boundary = GetNextKeyFrameTime(lastKeyFrameTime);
    if (e < boundary) return CaptureStepKind::kFrame;
    if (e - boundary <= kKeyFrameSlack) {
        lastKeyFrameTime = boundary;
        lastCaptureTime = boundary;
    } else {
        // Several boundaries may have passed at once: one key frame, at the last of them.
        lastKeyFrameTime = e / kKeyFrameInterval * kKeyFrameInterval;
    }
    return CaptureStepKind::kKeyFrame;
}

int32_t TakeSpoolSwitch(int32_t& bSwitchPending, int32_t& bConverterIdle, int32_t nWriteFileIndex) {
    if (!bSwitchPending || !bConverterIdle) return 0;
    bSwitchPending = 0;
    bConverterIdle = 0;
    return nWriteFileIndex == 1 ? 2 : 1;
}
