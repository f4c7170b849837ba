// ./dev bench soak: create/start/stop/delete cycles of teskcap in one process on a real window;
// after each cycle it prints the error code, the value of a fresh handle and the heap in use.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "api/bench/soak_cycle_win.h"
#include "api/teskcap.h"

int main(int argc, char** argv) {
    int cycles = argc > 1 ? std::atoi(argv[1]) : 50;
    HWND wnd = MakeSoakWindow();
    std::wstring dir = MakeSoakFolder(L"tesk-soak");
    std::wstring out = dir + L"\\soak.264";
    CCycleReport report;
    for (int i = 1; i <= cycles; ++i) {
        TESKHANDLE h = CreateScreenCapture(wnd, out.c_str(), 0, 0);
        StartScreenCapture(h, 0, 1000, 8);
        PlayOneSecond(wnd, [h](DWORD t) { SetTeskPlayTimer(h, t); });
        StopScreenCapture(h);
        while (IsTeskConverting(h)) Sleep(20);
        int err = GetTeskError(h);
        DeleteScreenCapture(h);
        report.Print(i, err);
        Sleep(200);
    }
    DeleteFileW(out.c_str());
    RemoveDirectoryW(dir.c_str());
    DestroyWindow(wnd);
    return 0;
}
