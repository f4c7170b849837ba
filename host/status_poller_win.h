// A second host thread that polls an instance's status while the player thread reports the
// position and waits for the conversion: what a host's progress display does.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "api/teskcap.h"

class StatusPoller {
public:
    StatusPoller(TESKHANDLE h, uint32_t everyMs);
    // Ends the thread; DeleteScreenCapture must not overlap it.
    ~StatusPoller();
    StatusPoller(const StatusPoller&) = delete;
    StatusPoller& operator=(const StatusPoller&) = delete;
    // Ends the thread and prints what it saw: polls, how often the percentage fell, the last
    // percentage and error code, and any IsTeskConverting value other than 0 or 1.
    void Finish();

private:
    void Run();

    TESKHANDLE handle_;
    uint32_t every_;
    std::atomic<bool> stop_{false};
    uint32_t polls_ = 0, converting_ = 0, fell_ = 0, oddConverting_ = 0;
    int32_t percent_ = 0, error_ = 0;
    std::thread thread_;
};
