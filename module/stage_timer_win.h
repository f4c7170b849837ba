// Times one stage on the performance counter, from construction to destruction, into a stage
// clock (none: nothing is timed). A counter read costs a fraction of a microsecond.

#pragma once
#include <windows.h>

#include "module/stage_clock.h"

class CStageTimer {
public:
    CStageTimer(CStageClock* pClock, Stage stage) : m_pClock(pClock), m_stage(stage) {
        if (m_pClock) QueryPerformanceCounter(&m_start);
    }
    ~CStageTimer() {
        if (!m_pClock) return;
        LARGE_INTEGER end;
        QueryPerformanceCounter(&end);
        m_pClock->Add(m_stage, end.QuadPart - m_start.QuadPart);
    }
    CStageTimer(const CStageTimer&) = delete;
    CStageTimer& operator=(const CStageTimer&) = delete;

private:
    CStageClock* m_pClock;
    Stage m_stage;
    LARGE_INTEGER m_start = {};
};

// Notes the CPU time of the calling thread into a stage clock when it goes out of scope: placed at
// the top of a worker thread's procedure, it notes the thread's whole life (once, since a read of
// a thread's times is slow under Wine, and an ended thread's times are not kept there).
class CThreadCpuNote {
public:
    CThreadCpuNote(CStageClock* pClock, Worker worker) : m_pClock(pClock), m_worker(worker) {}
    ~CThreadCpuNote() {
        FILETIME created, exited, kernel, user;
        if (!m_pClock || !GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return;
        auto units = [](FILETIME f) {
            return static_cast<int64_t>(static_cast<uint64_t>(f.dwHighDateTime) << 32 | f.dwLowDateTime);
        };
        m_pClock->AddCpu(m_worker, units(kernel) + units(user));
    }
    CThreadCpuNote(const CThreadCpuNote&) = delete;
    CThreadCpuNote& operator=(const CThreadCpuNote&) = delete;

private:
    CStageClock* m_pClock;
    Worker m_worker;
};
