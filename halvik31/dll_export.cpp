// The DLL's one export.
#include "halvik31.h"

#include "mask.h"

// Forwards to ComputeLosslessMask, which checks the arguments and returns 0 for those it refuses.
extern "C" int32_t HV_CALL DLCGetLosslessImageMask(const uint8_t* pPixels32, int32_t nWidth, int32_t nHeight,
                                                   uint8_t* pMask) {
    return halvik::ComputeLosslessMask(pPixels32, nWidth, nHeight, pMask);
}
