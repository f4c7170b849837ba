// Taking a critical section without blocking the thread's message traffic.
#pragma once
#include <windows.h>

// Returns once the calling thread holds cs. While another thread holds it, peeks the calling
// thread's message queue once (which delivers messages sent to its windows, so that a holder that
// waits on a SendMessage to this thread can finish), sleeps 10 ms and tries again; no time limit.
void EnterLockPumping(CRITICAL_SECTION* cs);

// Holds a critical section, taken through EnterLockPumping, for the life of the object.
class CPumpingLock {
public:
    explicit CPumpingLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterLockPumping(cs); }
    ~CPumpingLock() { LeaveCriticalSection(m_cs); }
    CPumpingLock(const CPumpingLock&) = delete;
    CPumpingLock& operator=(const CPumpingLock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};
