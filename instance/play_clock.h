// The play clock: the player's last reported position (counted from the start position) and the
// tick count at that report, kept as one pair so that a reader on another thread sees both old or
// both new values, never a new play time with an old tick count.
#pragma once
#include <atomic>
#include <cstdint>

struct PlayClockPair {
    uint32_t m_dwPlayTimer;  // play time at the last update, ms from the start position
    uint32_t m_dwTickCount;  // system tick count at the last update
};

class CPlayClock {
public:
    PlayClockPair Load() const;
    void Store(PlayClockPair pair);
    // Re-anchors the clock at dwTickCount and keeps its play time (the start of a capture).
    void Anchor(uint32_t dwTickCount);
    // The reading at tick count dwNow: play time + ticks since the update, modulo 2^32, so a wrap
    // of the tick count between update and reading does not disturb it.
    uint32_t Reading(uint32_t dwNow) const;

private:
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "the pair is one lock-free 64-bit value");
    std::atomic<uint64_t> m_qwPair{0};
};

// Play time for a player position on its own time line: position - start, modulo 2^32. A position
// before the start (negative as a signed value) gives the start position's own value and sets
// bBeforeStart.
uint32_t PlayTimeForPosition(uint32_t dwPosition, uint32_t dwStartTimer, bool& bBeforeStart);
