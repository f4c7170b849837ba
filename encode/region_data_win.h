// The rectangles of a GDI region as an RGNDATA record.
#pragma once
#include <windows.h>

#include <memory>

struct RegionDataDeleter {
    void operator()(RGNDATA* p) const { ::operator delete(p); }
};
using RegionDataPtr = std::unique_ptr<RGNDATA, RegionDataDeleter>;

// The region's data: the 32-byte header with the count, then the rectangles. None for no region
// and for a region without a rectangle. When the record cannot be allocated it traces a warning,
// sets *pbNoMemory (when given) and gives none.
RegionDataPtr FetchRegionData(HRGN hRgn, bool* pbNoMemory = nullptr);
