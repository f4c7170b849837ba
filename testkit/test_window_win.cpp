#include "testkit/test_window_win.h"

namespace {
const wchar_t kClass[] = L"TeskTestWindow";

LRESULT CALLBACK WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) return 1;  // the test paints everything itself
    return DefWindowProcW(h, msg, wp, lp);
}

void RegisterOnce() {
    static bool done = false;
    if (done) return;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&wc);
    done = true;
}
}  // namespace

TestWindow::TestWindow(int x, int y, int w, int h, COLORREF fill) {
    RegisterOnce();
    // Created hidden, then shown: under Wine, destroying a window that was created visible waits
    // two seconds for the X server.
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST, kClass, L"tesk test", WS_POPUP, x, y, w, h, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
    Pump();
    Fill(0, 0, w, h, fill);
}

TestWindow::~TestWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
    Pump();
}

void TestWindow::Fill(int left, int top, int right, int bottom, COLORREF colour) {
    HDC dc = GetDC(hwnd_);
    RECT r = {left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    GdiFlush();
    ReleaseDC(hwnd_, dc);
}

void TestWindow::Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
