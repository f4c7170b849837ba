#include "encode/region_data_win.h"

#include <new>

#include "module/trace.h"

RegionDataPtr FetchRegionData(HRGN hRgn, bool* pbNoMemory) {
    if (pbNoMemory) *pbNoMemory = false;
    if (!hRgn) return nullptr;
    const DWORD dwSize = GetRegionData(hRgn, 0, nullptr);
    if (dwSize < sizeof(RGNDATAHEADER) + sizeof(RECT)) return nullptr;
    RegionDataPtr data(static_cast<RGNDATA*>(::operator new(dwSize, std::nothrow)));
    if (!data) {
        TraceWarning(L"FetchRegionData: no memory for %d bytes of region data", dwSize);
        if (pbNoMemory) *pbNoMemory = true;
        return nullptr;
    }
    if (!GetRegionData(hRgn, dwSize, data.get())) return nullptr;
    return data;
}
