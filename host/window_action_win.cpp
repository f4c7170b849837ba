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
    uint32_t began = 0;  // when the first change was made (its call returned), ms after the start tick
    auto now = [this] { return static_cast<uint32_t>(GetTickCount() - start_); };
    if (action_ == L"move") {
        // Dragged along a diagonal of 400 x 200 pixels and back, a step every 40 ms.
        const uint32_t half = for_ / 80 ? for_ / 80 : 1;
        RECT farthest = r;
        for (uint32_t i = 1; i <= 2 * half; ++i) {
            const int d = static_cast<int>(i <= half ? i : 2 * half - i);
            SetWindowPos(hwnd_, nullptr, r.left + d * 400 / static_cast<int>(half), r.top + d * 200 / static_cast<int>(half),
                         0, 0, keep | SWP_NOSIZE);
            if (i == 1) began = now();
            if (i == half) GetWindowRect(hwnd_, &farthest);
            SleepUntil(at_ + i * 40);
        }
        SetWindowPos(hwnd_, nullptr, r.left, r.top, 0, 0, keep | SWP_NOSIZE);
        std::printf("teskhost: the window went as far as %ld,%ld\n", farthest.left, farthest.top);
    } else if (action_ == L"cover") {
        {
            CoverWindow cover(r);
            began = now();
            // What the screen itself shows there, once the cover has reached it (within half the time).
            COLORREF seen = CLR_INVALID;
            for (uint32_t t = began; seen != kCoverColour && t < at_ + for_ / 2; t += 20) {
                SleepUntil(t + 20);
                HDC screen = GetDC(nullptr);
                seen = GetPixel(screen, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
                ReleaseDC(nullptr, screen);
            }
            std::printf("teskhost: the screen shows %06lx over the player, the cover is %06lx\n",
                        static_cast<unsigned long>(seen), static_cast<unsigned long>(kCoverColour));
            SleepUntil(at_ + for_);
        }
    } else if (action_ == L"minimise") {
        ShowWindow(hwnd_, SW_MINIMIZE);
        began = now();
        SleepUntil(at_ + for_);
        ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    } else if (action_ == L"resize") {
        SetWindowPos(hwnd_, nullptr, 0, 0, w / 2, h / 2, keep | SWP_NOMOVE);
        began = now();
        SleepUntil(at_ + for_);
        SetWindowPos(hwnd_, nullptr, 0, 0, w, h, keep | SWP_NOMOVE);
    }
    std::printf("teskhost: window %ls from %u ms (done %u ms) to %u ms\n", action_.c_str(), at_, began, now());
    std::fflush(stdout);
    done_ = true;
}
