// A second player in the same process: its own window (at the origin too, three quarters of the
// first one's size, on top of it), playing the counter, with its own capture instance writing to
// a file of its own. It follows the first player's position and report pattern.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "api/teskcap.h"
#include "host/player_canvas_win.h"

class TwinPlayer {
public:
    TwinPlayer(int width, int height, const std::wstring& out);
    ~TwinPlayer();  // deletes the instance, then the window
    TwinPlayer(const TwinPlayer&) = delete;
    TwinPlayer& operator=(const TwinPlayer&) = delete;

    bool ok() const { return hwnd_ && canvas_->ok() && handle_; }
    void Start(uint32_t totalMs, uint32_t fps);
    // Renders the position; reports it when report is true.
    void Play(uint32_t pos, uint32_t totalMs, bool report);
    void Stop();
    bool Converting() const { return IsTeskConverting(handle_) != 0; }
    // Prints its error code and final percentage.
    void Finish() const;

private:
    HWND hwnd_;
    std::unique_ptr<PlayerCanvas> canvas_;
    TESKHANDLE handle_ = nullptr;
};
