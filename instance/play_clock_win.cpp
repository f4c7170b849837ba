// The play clock of an instance: re-anchored by the host's reports, read by the capture thread.
#include "instance/screen_capture_win.h"
#include "module/trace.h"

int CScreenCapture::SetPlayTimer(uint32_t dwPlayTimer) {
    TraceInfo(L"SetPlayTimer() dwPlayTimer = %d, current player time = %d", dwPlayTimer,
              m_PlayClock.Reading(m_pfnGetTickCount()));
    bool bBeforeStart = false;
    const uint32_t dwPlayTime = PlayTimeForPosition(dwPlayTimer, m_dwStartTimer, bBeforeStart);
    if (bBeforeStart) TraceWarning(L"(int)m_dwPlayTimer < 0");
    m_PlayClock.Store({dwPlayTime, m_pfnGetTickCount()});
    return 1;
}

uint32_t CScreenCapture::GetPlayTime() const { return m_PlayClock.Reading(m_pfnGetTickCount()); }
