// What the two programs of ./dev bench soak share: the window a cycle plays on, the second of
// play that changes its picture, the folder of the cycle's files, and the line printed after each
// cycle, at which the bench script samples the process's threads and memory from outside.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "testkit/heap_usage_win.h"

// A 640x360 window at the screen origin, created hidden and then shown (Wine stalls destroying a
// window created visible).
inline HWND MakeSoakWindow() {
    HWND wnd = CreateWindowExW(0, L"STATIC", L"soak", WS_POPUP, 0, 0, 640, 360, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    ShowWindow(wnd, SW_SHOWNOACTIVATE);
    return wnd;
}

// A folder in the temp folder for one program's files.
inline std::wstring MakeSoakFolder(const wchar_t* name) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + name;
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// One second of play: every 40 ms a block moves across the window, so that every cycle captures
// and encodes, then step(t) runs with the time played and this thread's messages are handled.
template <typename Step>
void PlayOneSecond(HWND wnd, Step step) {
    DWORD start = GetTickCount();
    for (DWORD t = 0; t < 1000; t = GetTickCount() - start) {
        HDC dc = GetDC(wnd);
        RECT r = {static_cast<LONG>(t % 600), 40, static_cast<LONG>(t % 600) + 40, 80};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject((t / 40) % 2 ? BLACK_BRUSH : WHITE_BRUSH)));
        ReleaseDC(wnd, dc);
        step(t);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(40);
    }
}

// Handles are handed out lowest-free-first, so the value of a fresh handle grows when handles
// leak.
inline uintptr_t NextHandle() {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    uintptr_t v = reinterpret_cast<uintptr_t>(e);
    CloseHandle(e);
    return v;
}

// "cycle N done: error code E, next handle H (+growth), heap busy B": the bench script reads the
// handle growth and the heap figure from it and samples the process when it appears.
class CCycleReport {
public:
    void Print(int cycle, int error) {
        uintptr_t next = NextHandle();
        if (cycle == 1) m_first = next;
        std::printf("cycle %d done: error code %d, next handle %lu (%+ld), heap busy %llu\n", cycle, error,
                    static_cast<unsigned long>(next), static_cast<long>(next) - static_cast<long>(m_first),
                    static_cast<unsigned long long>(HeapBusyBytes()));
        std::fflush(stdout);
    }

private:
    uintptr_t m_first = 0;
};
