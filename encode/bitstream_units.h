// Reading what the encoder delivers to the sink: the units of a BitstreamInfo and the sink's result.
#pragma once
#include <cstdint>

#include "kivostra.h"

// Calls writeUnit(bytes, length) for every unit, in order, each unit starting where the previous
// ones end. Returns false, calling nothing, when the units or the lengths are missing or the count
// is not positive.
template <typename WriteUnitFn>
bool ForEachUnit(const BitstreamInfo& info, WriteUnitFn&& writeUnit) {
    if (!info.pData || !info.pUnitLengths || info.nUnits <= 0) return false;
    const uint8_t* unit = info.pData;
    for (int32_t i = 0; i < info.nUnits; ++i) {
        writeUnit(unit, info.pUnitLengths[i]);
        unit += info.pUnitLengths[i];
    }
    return true;
}

// 0 when the count equals byte 17 plus 2 with byte 18 at 0 and byte 21 at 1, or when byte 18 is
// 0xFF and byte 19 is 3; otherwise 1.
int32_t BitstreamResult(const BitstreamInfo& info);
