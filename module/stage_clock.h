// Time spent in each stage of a frame's road, summed over an instance's life and traced once when
// it is deleted, so that a bench can tell where the time goes. Each stage is timed on one thread at
// a time (capture stages on the capture thread, then the stop's last step after it has ended;
// conversion stages on the converter thread), and read after both have ended.
#pragma once
#include <cstdint>

enum class Stage { kProbes, kGrabs, kDiff, kWrites, kReads, kCopy, kMask, kEncode, kCount };
// The worker threads, whose CPU time is noted when they end: the stages' times are on the
// performance counter, and a stage that waits (a grab waits for the display) shows more than the
// thread's CPU.
enum class Worker { kCapture, kConvert, kCount };

class CStageClock {
public:
    void Add(Stage stage, int64_t ticks) { m_ticks[static_cast<int>(stage)] += ticks; }
    int64_t Ticks(Stage stage) const { return m_ticks[static_cast<int>(stage)]; }
    // CPU time of a worker thread in 100 ns units, added when it ends.
    void AddCpu(Worker worker, int64_t units) { m_cpu[static_cast<int>(worker)] += units; }
    int64_t Cpu(Worker worker) const { return m_cpu[static_cast<int>(worker)]; }

private:
    int64_t m_ticks[static_cast<int>(Stage::kCount)] = {};
    int64_t m_cpu[static_cast<int>(Worker::kCount)] = {};
};
