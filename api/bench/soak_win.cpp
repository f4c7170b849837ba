// ./dev bench soak: create/start/stop/delete cycles in one process on a real window, printing
// handle count, thread count and private memory after each tenth cycle and their growth.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/teskcap.h"

namespace {

int ThreadCount() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    int n = 0;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snap);
    return n;
}

struct Sample {
    DWORD handles;
    int threads;
    SIZE_T privateBytes;
};

Sample Measure() {
    Sample s = {};
    GetProcessHandleCount(GetCurrentProcess(), &s.handles);
    s.threads = ThreadCount();
    PROCESS_MEMORY_COUNTERS_EX pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
    s.privateBytes = pmc.PrivateUsage;
    return s;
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
    Sample first = {};
    std::printf("%6s %8s %8s %12s\n", "cycle", "handles", "threads", "private KB");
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
        if (err) std::printf("cycle %d: error code %d\n", i, err);
        Sample s = Measure();
        if (i == 1) first = s;
        if (i == 1 || i % 10 == 0 || i == cycles)
            std::printf("%6d %8lu %8d %12lu\n", i, static_cast<unsigned long>(s.handles), s.threads,
                        static_cast<unsigned long>(s.privateBytes / 1024));
        if (i == cycles)
            std::printf("growth from cycle 1 to %d: handles %+ld, threads %+d, private memory %+ld KB\n", cycles,
                        static_cast<long>(s.handles) - static_cast<long>(first.handles), s.threads - first.threads,
                        (static_cast<long>(s.privateBytes) - static_cast<long>(first.privateBytes)) / 1024);
    }
    DeleteFileW(out.c_str());
    RemoveDirectoryW(dir.c_str());
    DestroyWindow(wnd);
    return 0;
}
