// The canvas lock is taken without blocking messages sent to the waiting thread's windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "encode/lock_pumping_win.h"

TEST(LockPumping, WaiterDeliversMessagesSentToItWhileTheHolderWaitsOnThem) {
    // The holder takes the lock and then waits on a SendMessage to a window of the waiting thread:
    // without pumping, neither could go on.
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"pump", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hwnd);
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, 4000);
    std::atomic<bool> held{false}, delivered{false};
    std::thread holder([&] {
        EnterCriticalSection(&cs);
        held = true;
        DWORD_PTR result = 0;
        delivered = SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
        LeaveCriticalSection(&cs);
    });
    while (!held) Sleep(1);
    EnterLockPumping(&cs);
    EXPECT_TRUE(delivered) << "the sent message was handled while the lock was awaited";
    // The lock is held by this thread now, and re-entrantly.
    std::atomic<bool> otherGotIt{true};
    std::thread other([&] { otherGotIt = TryEnterCriticalSection(&cs) != 0; if (otherGotIt) LeaveCriticalSection(&cs); });
    other.join();
    EXPECT_FALSE(otherGotIt);
    EnterLockPumping(&cs);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    holder.join();
    DeleteCriticalSection(&cs);
    DestroyWindow(hwnd);
}
