#include "host/player_timeline.h"

#include <algorithm>

uint32_t PlayerPosition(const PlayerScript& s, uint32_t elapsed) {
    int64_t pos = elapsed;
    if (elapsed > s.pauseAt) pos -= std::min(elapsed - s.pauseAt, s.pauseFor);
    if (s.seekBy != 0 && elapsed >= s.seekAt) pos += s.seekBy;
    return static_cast<uint32_t>(std::max<int64_t>(pos, 0));
}

bool ReportSchedule::Due(uint32_t elapsed) {
    if (elapsed < next_) return false;
    seed_ = seed_ * 1103515245u + 12345u;
    const uint32_t jitter = script_.reportJitter ? (seed_ >> 16) % (script_.reportJitter + 1) : 0;
    next_ = elapsed + script_.reportEvery + jitter;
    return true;
}
