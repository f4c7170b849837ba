// Decisions of the conversion step, as plain functions over times and counters (all unsigned
// 32-bit; period = 1000 / fps in ms, at least 1).
#pragma once
#include <cstdint>

// The count of frames handed over lags behind the record's time: the frame is handed over again.
// Never below 200 ms.
bool LagsBehind(uint32_t dwTimeStamp, uint32_t dwFrameCount, uint32_t period);

// The key-frame counter moves from k to k + 1 for the first record (k = 0) and whenever the time
// is more than one minute ahead of it: dwTimeStamp / 60000 > k + 1.
bool AdvancesKeyFrameNumber(uint32_t k, uint32_t dwTimeStamp);

// Busy counters are traced while small, then periodically.
bool TracedCount(uint32_t n, uint32_t below, uint32_t every);

enum class RegionChoice {
    WholeArea,           // key frame, or a record without a rectangle
    WholeAreaAfterSkip,  // first changed record after a dropped one: clears the skip state
    OwnRectangle,
};
RegionChoice ChooseRegion(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t bKeyFrame, int32_t bSkip);
