#include "host/twin_player_win.h"

#include <cstdio>

#include "host/player_window_win.h"

TwinPlayer::TwinPlayer(int width, int height, const std::wstring& out)
    : hwnd_(CreatePlayerWindow(width, height)), canvas_(new PlayerCanvas(width, height, Programme::Counter)) {
    wchar_t full[MAX_PATH];
    if (hwnd_ && GetFullPathNameW(out.c_str(), MAX_PATH, full, nullptr)) handle_ = CreateScreenCapture(hwnd_, full, 0, 0);
}

TwinPlayer::~TwinPlayer() {
    if (handle_) DeleteScreenCapture(handle_);
    if (hwnd_) DestroyWindow(hwnd_);
}

void TwinPlayer::Start(uint32_t totalMs, uint32_t fps) {
    canvas_->Render(0, totalMs);
    canvas_->Present(hwnd_);
    StartScreenCapture(handle_, 0, totalMs, fps);
}

void TwinPlayer::Play(uint32_t pos, uint32_t totalMs, bool report) {
    canvas_->Render(pos, totalMs);
    canvas_->Present(hwnd_);
    if (report) SetTeskPlayTimer(handle_, pos);
}

void TwinPlayer::Stop() { StopScreenCapture(handle_); }

void TwinPlayer::Finish() const {
    std::printf("teskhost: twin: error code %d, %d%%\n", GetTeskError(handle_), GetTeskConvertPercentage(handle_));
}
