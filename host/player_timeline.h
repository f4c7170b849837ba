// The sample player's position on its own time line, and when it reports it: a plain computation
// over the milliseconds since playback began, so that a host's pause, seek and report pattern can
// be replayed exactly.
#pragma once
#include <cstdint>

struct PlayerScript {
    uint32_t pauseAt = 0, pauseFor = 0;  // the position stays put for pauseFor ms from pauseAt ms of playing
    uint32_t seekAt = 0;                 // at this many ms of playing the position jumps by seekBy
    int32_t seekBy = 0;
    uint32_t reportEvery = 0;   // ms between position reports; 0: at every render
    uint32_t reportJitter = 0;  // each interval between reports is longer by 0 to reportJitter ms
};

// The position after elapsed ms of playing (wall-clock ms since the start): the pause holds it,
// the seek moves it; never below 0.
uint32_t PlayerPosition(const PlayerScript& script, uint32_t elapsed);

// When the player reports: Due(elapsed) is true at the first render at or after the next report
// time, which then moves on by reportEvery plus a pseudo-random 0 to reportJitter ms (a fixed
// sequence, so that every run has the same pattern).
class ReportSchedule {
public:
    explicit ReportSchedule(const PlayerScript& script) : script_(script) {}
    bool Due(uint32_t elapsed);

private:
    const PlayerScript& script_;
    uint32_t next_ = 0;
    uint32_t seed_ = 12345;
};
