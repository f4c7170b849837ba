#include "capture/pixel_narrow.h"

#include "capture/grab32_kernels.h"

void NarrowRow32To24(uint8_t* d, const uint8_t* s, int32_t w) { Grab32Active().narrow(d, s, w); }
