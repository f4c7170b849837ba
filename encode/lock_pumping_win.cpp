#include "encode/lock_pumping_win.h"

void EnterLockPumping(CRITICAL_SECTION* cs) {
    while (!TryEnterCriticalSection(cs)) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        SleepEx(10, FALSE);
    }
}
