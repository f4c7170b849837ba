// The key-frame schedule and the spool switch of the capture step, over the schedule state.
// Times are unsigned 32-bit milliseconds; the schedule counts time since the first capture.
#pragma once
#include <cstdint>

enum : uint32_t { kKeyFrameInterval = 1000, kKeyFrameSlack = 60 };

// The smallest multiple of 1000 greater than x.
uint32_t GetNextKeyFrameTime(uint32_t x);

enum class CaptureStepKind { kDeclined, kFrame, kKeyFrame };

// The schedule part of every capture step after the first, for play time t:
// kDeclined when the time since the first capture does not pass lastCaptureTime (nothing is
// captured); otherwise lastCaptureTime moves on, and the first step at or after a boundary is a
// key frame. A key frame at most 60 ms late counts as taken at the boundary itself.
CaptureStepKind AdvanceKeyFrameSchedule(uint32_t t, uint32_t captureStart, uint32_t& lastCaptureTime,
                                        uint32_t& lastKeyFrameTime);

// The spool switch: due when a key-frame boundary was passed since the last switch and the
// converter is idle. Then clears both flags and returns the spool file to write next (1 <-> 2);
// otherwise returns 0 and changes nothing.
int32_t TakeSpoolSwitch(int32_t& bSwitchPending, int32_t& bConverterIdle, int32_t nWriteFileIndex);
