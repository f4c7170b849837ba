// A borderless top-level window at an exact screen rectangle whose pixels the test sets. It
// repaints itself from a model bitmap that the test paints with FillRect and SetPixel; the model's
// bits are the expected screen image (24-bit, bottom-up).
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

class CTestWindow {
public:
    CTestWindow(int x, int y, int width, int height);
    ~CTestWindow();
    CTestWindow(const CTestWindow&) = delete;
    CTestWindow& operator=(const CTestWindow&) = delete;

    HWND Handle() const { return m_hWnd; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Paints the model, then lets the window show it.
    void Fill(const RECT& rc, COLORREF color);
    void Pixel(int x, int y, COLORREF color);
    void Show();
    // Handles pending messages of this thread.
    static void Pump();

    // The model as a 24-bit bottom-up image with the stride of the window's width.
    std::vector<uint8_t> Image() const;
    // Window row `row` of the model (stride bytes; padding zero).
    std::vector<uint8_t> Row(int row) const;

private:
    HWND m_hWnd = nullptr;
    HDC m_hModelDC = nullptr;
    HBITMAP m_hModel = nullptr;
    HGDIOBJ m_hOld = nullptr;
    uint8_t* m_pBits = nullptr;
    int m_width, m_height, m_stride;
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
};
