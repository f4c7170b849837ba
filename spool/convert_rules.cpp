/*
 * Stateless decisions for pacing, tracing and region choice; the converter keeps the counters and
 * acts on the answers.
 */
#include "spool/convert_rules.h"

bool LagsBehind(uint32_t dwTimeStamp, uint32_t dwFrameCount, uint32_t period) {
    if (dwTimeStamp < 200) return false;
    // With period 50, time 1000 lags at count 19 but not at 20, which ends the caller's repeat
    // loop.
    return dwTimeStamp / period > dwFrameCount;
}

bool AdvancesKeyFrameNumber(uint32_t k, uint32_t dwTimeStamp) { return k == 0 || dwTimeStamp / 60000 > k + 1; }

bool TracedCount(uint32_t n, uint32_t below, uint32_t every) { return n < below || n % every == 0; }

RegionChoice ChooseRegion(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t bKeyFrame, int32_t bSkip) {
    bool noRect = left == 0 && top == 0 && right == 0 && bottom == 0;
    // Comes before the bSkip test, so a key frame leaves the skip state set.
    if (noRect || bKeyFrame) return RegionChoice::WholeArea;
    if (bSkip == 1) return RegionChoice::WholeAreaAfterSkip;
    return RegionChoice::OwnRectangle;
}
