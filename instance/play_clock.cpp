#include "instance/play_clock.h"

PlayClockPair CPlayClock::Load() const {
    const uint64_t v = m_qwPair.load(std::memory_order_acquire);
    return {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
}

void CPlayClock::Store(PlayClockPair pair) {
    m_qwPair.store(static_cast<uint64_t>(pair.m_dwTickCount) << 32 | pair.m_dwPlayTimer, std::memory_order_release);
}

void CPlayClock::Anchor(uint32_t dwTickCount) {
    uint64_t v = m_qwPair.load(std::memory_order_relaxed);
    while (!m_qwPair.compare_exchange_weak(v, static_cast<uint64_t>(dwTickCount) << 32 | (v & 0xFFFFFFFFu),
                                           std::memory_order_acq_rel)) {
    }
}

uint32_t CPlayClock::Reading(uint32_t dwNow) const {
    const PlayClockPair p = Load();
    return p.m_dwPlayTimer + (dwNow - p.m_dwTickCount);
}

uint32_t PlayTimeForPosition(uint32_t dwPosition, uint32_t dwStartTimer, bool& bBeforeStart) {
    const uint32_t t = dwPosition - dwStartTimer;
    bBeforeStart = static_cast<int32_t>(t) < 0;
    return bBeforeStart ? dwStartTimer : t;
}
