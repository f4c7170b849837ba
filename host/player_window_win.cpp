#include "host/player_window_win.h"

namespace {

const wchar_t kClass[] = L"TeskHostPlayer";

LRESULT CALLBACK WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

HWND CreatePlayerWindow(int w, int h) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&wc);  // fails harmlessly for a second window: the class is already there
    HWND hwnd = CreateWindowExW(0, kClass, L"teskhost player", WS_POPUP, 0, 0, w, h, nullptr, nullptr, wc.hInstance,
                                nullptr);
    if (hwnd) {
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd);
    }
    return hwnd;
}
