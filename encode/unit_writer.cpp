/*
 * The atomic exchange succeeds only while no error is stored, so just one caller traces.
 */
#include "encode/unit_writer.h"

#include "module/trace.h"

void CWriteErrorRecord::Record(uint32_t error) {
    uint32_t none = 0;
    if (error && m_dwFirst.compare_exchange_strong(none, error, std::memory_order_relaxed))
        TraceError(L"m_dwError = VELKOR_ERROR_WRITEFILE,dwLastError=%d", error);
}
