#include "instance/percentage.h"

int32_t ConvertPercentage(uint32_t converted, uint32_t total) {
    if (total == 0) return 0;
    double ratio = static_cast<double>(converted) / static_cast<double>(total);
    int64_t whole = static_cast<int64_t>(ratio * 100.0);
    return static_cast<int32_t>(static_cast<uint32_t>(whole));
}
