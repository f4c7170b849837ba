// A real top-level popup window at an exact screen rectangle, painted with known colours.
#pragma once
#include <windows.h>

#include <cstdint>

class TestWindow {
public:
    TestWindow(int x, int y, int w, int h, COLORREF fill = RGB(255, 255, 255));
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    // Paints a rectangle of the client area (top-down window coordinates) and flushes GDI.
    void Fill(int left, int top, int right, int bottom, COLORREF colour);
    // Handles pending messages of this thread.
    static void Pump();

private:
    HWND hwnd_ = nullptr;
};
