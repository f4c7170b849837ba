// Placeholders until the capture side, the conversion loop and the encoder stage are joined in.
#include "instance/screen_capture_win.h"

int CScreenCapture::SetPlayTimer(uint32_t dwPlayTimer) { return 1; }
uint32_t CScreenCapture::GetPlayTime() const { return 0; }
void CScreenCapture::AnchorPlayClock(uint32_t tickCount) { m_dwTickCount = tickCount; }
void CScreenCapture::ReadPlayClock(uint32_t& playTimer, uint32_t& tickCount) const {
    playTimer = m_dwPlayTimer;
    tickCount = m_dwTickCount;
}
DWORD WINAPI CScreenCapture::CaptureThreadProc(LPVOID) { return 0; }
DWORD WINAPI CScreenCapture::ConvertThreadProc(LPVOID) { return 0; }
void CScreenCapture::CreateEncoderStage() {}
