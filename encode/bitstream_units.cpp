#include "encode/bitstream_units.h"

int32_t BitstreamResult(const BitstreamInfo& info) {
    const bool parameterSetsLead = info.nUnits == info.nSliceUnits + 2 && info.nFrameType == 0 && info.bParameterSets == 1;
    const bool rateLimited = info.nFrameType == 0xFF && info.nReason == 3;
    return parameterSetsLead || rateLimited ? 0 : 1;
}
