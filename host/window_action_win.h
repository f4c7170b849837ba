// What a user does to the player window while it plays, done from a thread of its own so that the
// player keeps playing: drag it across the screen, cover it with another window, minimise and
// restore it, make it smaller and restore its size.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class WindowAction {
public:
    // The action starts atMs after startTick and lasts forMs; the window is then back as it was.
    WindowAction(HWND hwnd, const std::wstring& action, DWORD startTick, uint32_t atMs, uint32_t forMs);
    ~WindowAction();  // waits for the action to end
    // The action sends messages to the window's thread, which must pump them until this is true.
    bool Done() const { return done_; }
    WindowAction(const WindowAction&) = delete;
    WindowAction& operator=(const WindowAction&) = delete;

private:
    void Run();
    void SleepUntil(uint32_t ms) const;  // ms after the start tick; pumps this thread's messages

    HWND hwnd_;
    std::wstring action_;
    DWORD start_;
    uint32_t at_, for_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};
