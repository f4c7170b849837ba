// Block distortion measures used by the decisions.
#pragma once
#include <cstdint>

namespace kv {

int Sad(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);
// Sum of absolute 4x4 Hadamard-transformed differences (halved) over a w x h block (multiples of 4).
int Satd(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h);

}  // namespace kv
