// The conversion percentage: converted / total x 100 in double precision, division first,
// truncated toward zero to 64 bits, low 32 bits as a signed value. 0 when total is 0.
#pragma once
#include <cstdint>

int32_t ConvertPercentage(uint32_t converted, uint32_t total);
