#include "testkit/test_window_win.h"

#include <cstring>

namespace {

const wchar_t kClassName[] = L"TeskCaptureTestWindow";

void RegisterOnce() {
    static bool done = false;
    if (done) return;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
    done = true;
}

}  // namespace

LRESULT CALLBACK CTestWindow::WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CTestWindow* self = reinterpret_cast<CTestWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (self && msg == WM_ERASEBKGND) return 1;
    if (self && msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hWnd, &ps);
        BitBlt(dc, 0, 0, self->m_width, self->m_height, self->m_hModelDC, 0, 0, SRCCOPY);
        EndPaint(hWnd, &ps);
        return 0;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

CTestWindow::CTestWindow(int x, int y, int width, int height)
    : m_width(width), m_height(height), m_stride(((width * 24 + 31) / 32) * 4) {
    RegisterOnce();
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;  // bottom-up, like the screen image layout
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_hModel = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_pBits = static_cast<uint8_t*>(bits);
    std::memset(m_pBits, 0, static_cast<size_t>(m_stride) * height);
    m_hModelDC = CreateCompatibleDC(nullptr);
    m_hOld = SelectObject(m_hModelDC, m_hModel);
    m_hWnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"capture test", WS_POPUP, x, y, width,
                             height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CTestWindow::WndProc));
    ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    Show();
}

CTestWindow::~CTestWindow() {
    if (m_hWnd) DestroyWindow(m_hWnd);
    Pump();
    SelectObject(m_hModelDC, m_hOld);
    DeleteDC(m_hModelDC);
    DeleteObject(m_hModel);
}

void CTestWindow::Fill(const RECT& rc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(m_hModelDC, &rc, brush);
    DeleteObject(brush);
    GdiFlush();
}

void CTestWindow::Pixel(int x, int y, COLORREF color) {
    SetPixel(m_hModelDC, x, y, color);
    GdiFlush();
}

void CTestWindow::Show() {
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
    Pump();
    GdiFlush();
}

void CTestWindow::Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::vector<uint8_t> CTestWindow::Image() const {
    GdiFlush();
    return std::vector<uint8_t>(m_pBits, m_pBits + static_cast<size_t>(m_stride) * m_height);
}

std::vector<uint8_t> CTestWindow::Row(int row) const {
    GdiFlush();
    const uint8_t* line = m_pBits + static_cast<size_t>(m_height - 1 - row) * m_stride;
    std::vector<uint8_t> out(line, line + m_stride);
    for (int i = 3 * m_width; i < m_stride; ++i) out[i] = 0;
    return out;
}
