#include "host/status_poller_win.h"

#include <windows.h>

#include <cstdio>

StatusPoller::StatusPoller(TESKHANDLE h, uint32_t everyMs) : handle_(h), every_(everyMs), thread_([this] { Run(); }) {}

StatusPoller::~StatusPoller() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void StatusPoller::Run() {
    while (!stop_) {
        const int32_t converting = IsTeskConverting(handle_);
        const int32_t percent = GetTeskConvertPercentage(handle_);
        const int32_t error = GetTeskError(handle_);
        if (converting != 0 && converting != 1) ++oddConverting_;
        converting_ += converting == 1;
        if (polls_ && percent < percent_) ++fell_;
        percent_ = percent;
        if (!error_) error_ = error;
        ++polls_;
        Sleep(every_);
    }
}

void StatusPoller::Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    std::printf("teskhost: poller: %u polls, converting %u, odd converting values %u, percentage fell %u times, last %d%%, "
                "error %d\n",
                polls_, converting_, oddConverting_, fell_, percent_, error_);
}
