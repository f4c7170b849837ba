// CAVLC residual block writing (7.3.5.3.2, 9.2).
#pragma once
#include <cstdint>

#include "bitwriter.h"

namespace kv {

// Writes one block of coefficient levels given in scan order (maxNumCoeff of them: 16, 15 or 4)
// with the coeff_token table chosen by nC (-1 for chroma DC). Returns TotalCoeff.
int WriteResidualBlock(BitWriter& bw, const int32_t* scan, int maxNumCoeff, int nC);

// nC from the totals of the left (A) and upper (B) neighbouring blocks; -1 where not available.
inline int PredictNc(int nA, int nB) {
    if (nA >= 0 && nB >= 0) return (nA + nB + 1) >> 1;
    if (nA >= 0) return nA;
    if (nB >= 0) return nB;
    return 0;
}

}  // namespace kv
