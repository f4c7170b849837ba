// ./dev bench soak: create/start/stop/delete cycles in one process on a real window; after each
// cycle it prints the error code and the value of a fresh handle.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/teskcap.h"

namespace {

// Handles are handed out lowest-free-first, so the value of a fresh handle grows when handles
// leak. (Threads and memory are read from outside, by the bench script.)
uintptr_t NextHandle() {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    uintptr_t v = reinterpret_cast<uintptr_t>(e);
    CloseHandle(e);
    return v;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace

int main(int argc, char** argv) {
    int cycles = argc > 1 ? std::atoi(argv[1]) : 50;
    HWND wnd = CreateWindowExW(0, L"STATIC", L"soak", WS_POPUP, 0, 0, 640, 360, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    ShowWindow(wnd, SW_SHOWNOACTIVATE);
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + L"tesk-soak";
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring out = dir + L"\\soak.264";
    uintptr_t first = 0;
    for (int i = 1; i <= cycles; ++i) {
        TESKHANDLE h = CreateScreenCapture(wnd, out.c_str(), 0, 0);
        StartScreenCapture(h, 0, 1000, 8);
        DWORD start = GetTickCount();
        for (DWORD t = 0; t < 1000; t = GetTickCount() - start) {
            // Change the picture so that every cycle captures and encodes.
            HDC dc = GetDC(wnd);
            RECT r = {static_cast<LONG>(t % 600), 40, static_cast<LONG>(t % 600) + 40, 80};
            FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject((t / 40) % 2 ? BLACK_BRUSH : WHITE_BRUSH)));
            ReleaseDC(wnd, dc);
            SetTeskPlayTimer(h, t);
            Pump();
            Sleep(40);
        }
        StopScreenCapture(h);
        while (IsTeskConverting(h)) Sleep(20);
        int err = GetTeskError(h);
        DeleteScreenCapture(h);
        uintptr_t next = NextHandle();
        if (i == 1) first = next;
        // The bench script samples the process's threads and memory at each of these lines.
        std::printf("cycle %d done: error code %d, next handle %lu (%+ld)\n", i, err, static_cast<unsigned long>(next),
                    static_cast<long>(next) - static_cast<long>(first));
        std::fflush(stdout);
        Sleep(200);
    }
    DeleteFileW(out.c_str());
    RemoveDirectoryW(dir.c_str());
    DestroyWindow(wnd);
    return 0;
}
