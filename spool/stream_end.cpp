#include "spool/stream_end.h"

EndPlan PlanAgainstEnd(uint32_t t, bool last, uint32_t total, uint32_t count, uint32_t period) {
    const bool pastTotal = total != 0 && t >= total;
    // The stream is full once it holds the total's ceil(total / p) pictures.
    const bool full = total != 0 && count >= total / period + (total % period != 0);
    if (!last) return {!pastTotal && !full, t, pastTotal ? total : t};
    const uint32_t end = pastTotal ? total : t;
    if (end == 0) return {count == 0, 0, 0};  // a stop before any play time: one picture at most
    return {count <= (end - 1) / period, end - 1, end};
}
