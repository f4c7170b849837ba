#include "host/window_action_win.h"

#include <cstdio>

namespace {

const wchar_t kCoverClass[] = L"TeskHostCover";
const COLORREF kCoverColour = RGB(200, 0, 200);

// A window of another colour over the player's area, created hidden and then shown: hiding and
// destroying it again costs milliseconds under Wine (a window created visible stalls ~2 s).
class CoverWindow {
public:
    explicit CoverWindow(const RECT& r) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kCoverClass;
        wc.hbrBackground = brush_;
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kCoverClass, L"teskhost cover", WS_POPUP, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        if (hwnd_) {
            ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
            UpdateWindow(hwnd_);
        }
    }
    ~CoverWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
        UnregisterClassW(kCoverClass, GetModuleHandleW(nullptr));
        DeleteObject(brush_);
    }
    CoverWindow(const CoverWindow&) = delete;
    CoverWindow& operator=(const CoverWindow&) = delete;

private:
    HBRUSH brush_ = CreateSolidBrush(kCoverColour);
    HWND hwnd_ = nullptr;
};

}  // namespace

WindowAction::WindowAction(HWND hwnd, const std::wstring& action, DWORD startTick, uint32_t atMs, uint32_t forMs)
    : hwnd_(hwnd), action_(action), start_(startTick), at_(atMs), for_(forMs), thread_([this] { Run(); }) {}

WindowAction::~WindowAction() {
    if (thread_.joinable()) thread_.join();
}

void WindowAction::SleepUntil(uint32_t ms) const {
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        const uint32_t now = GetTickCount() - start_;
        if (now >= ms) return;
        Sleep(ms - now < 10 ? ms - now : 10);
    }
}

void WindowAction::Run() {
    RECT r;
    GetWindowRect(hwnd_, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const UINT keep = SWP_NOZORDER | SWP_NOACTIVATE;
    SleepUntil(at_);
    if (action_ == L"move") {
        // Dragged along a diagonal of 400 x 200 pixels and back, a step every 40 ms.
        const uint32_t steps = for_ / 40;
        for (uint32_t i = 1; i <= steps; ++i) {
            const int d = static_cast<int>(i <= steps / 2 ? i : steps - i);
            SetWindowPos(hwnd_, nullptr, r.left + d * 800 / static_cast<int>(steps), r.top + d * 400 / static_cast<int>(steps),
                         0, 0, keep | SWP_NOSIZE);
            SleepUntil(at_ + i * 40);
        }
        SetWindowPos(hwnd_, nullptr, r.left, r.top, 0, 0, keep | SWP_NOSIZE);
    } else if (action_ == L"cover") {
        CoverWindow cover(r);
        SleepUntil(at_ + for_);
    } else if (action_ == L"minimise") {
        ShowWindow(hwnd_, SW_MINIMIZE);
        SleepUntil(at_ + for_);
        ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    } else if (action_ == L"resize") {
        SetWindowPos(hwnd_, nullptr, 0, 0, w / 2, h / 2, keep | SWP_NOMOVE);
        SleepUntil(at_ + for_);
        SetWindowPos(hwnd_, nullptr, 0, 0, w, h, keep | SWP_NOMOVE);
    }
    std::printf("teskhost: window %ls from %u ms to %lu ms\n", action_.c_str(), at_,
                static_cast<unsigned long>(GetTickCount() - start_));
    std::fflush(stdout);
    done_ = true;
}
