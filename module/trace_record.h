// Native build only: the lines traced so far, for tests of the portable code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TraceLine {
    uint32_t level;
    std::wstring text;
};

// Returns the lines traced since the last call and forgets them.
std::vector<TraceLine> TakeTraceLines();
