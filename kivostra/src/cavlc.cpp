/*
 * Writes one block of coefficients as CAVLC bits. WriteResidualBlock first splits the scan into
 * non-zero levels and the zero runs before them, from the highest frequency down, then emits the
 * token, trailing-one signs, remaining levels, total zeros and runs in that order. WriteLevel
 * carries suffixLength from one level to the next, so levels must be written in sequence.
 */
#include "cavlc.h"

#include <cstdlib>

#include "tables.h"

namespace kv {

namespace {
int NcClass(int nC) {
    if (nC < 0) return 4;
    if (nC < 2) return 0;
    if (nC < 4) return 1;
    if (nC < 8) return 2;
    return 3;
}

// level_prefix / level_suffix of one level (9.2.2.1), updating suffixLength.
void WriteLevel(BitWriter& bw, int32_t level, int& suffixLength, bool firstAfterFewOnes) {
    // Levels 1, -1, 2, -2 give codes 0, 1, 2, 3.
    int32_t levelCode = level > 0 ? 2 * level - 2 : -2 * level - 1;
    // With fewer than three trailing ones, this level cannot be 1 or -1, so codes 0 and 1 are free
    // and the rest move down.
    if (firstAfterFewOnes) levelCode -= 2;
    if (suffixLength == 0) {
        if (levelCode < 14) {
            bw.Put(1, levelCode + 1);
        } else if (levelCode < 30) {
            bw.Put(1, 15);  // prefix 14
            bw.Put(static_cast<uint32_t>(levelCode - 14), 4);
        } else {
            bw.Put(1, 16);  // prefix 15
            bw.Put(static_cast<uint32_t>(levelCode - 30), 12);
        }
    } else {
        // With suffixLength 2, code 13 gives prefix 3 and suffix 1: 0001 01.
        int32_t prefix = levelCode >> suffixLength;
        if (prefix < 15) {
            bw.Put(1, prefix + 1);
            bw.Put(static_cast<uint32_t>(levelCode & ((1 << suffixLength) - 1)), suffixLength);
        } else {
            bw.Put(1, 16);
            bw.Put(static_cast<uint32_t>(levelCode - (15 << suffixLength)), 12);
        }
    }
    if (suffixLength == 0) suffixLength = 1;
    // A first level above 3 in magnitude takes suffixLength from 0 straight to 2.
    if (std::abs(level) > (3 << (suffixLength - 1)) && suffixLength < 6) ++suffixLength;
}
}  // namespace

int WriteResidualBlock(BitWriter& bw, const int32_t* scan, int maxNumCoeff, int nC) {
    int32_t levels[16];  // non-zero levels, highest frequency first
    int runs[16];        // zeros before each of them (towards lower frequencies)
    int total = 0, totalZeros = 0;
    int last = -1;
    for (int i = maxNumCoeff - 1; i >= 0; --i)
        if (scan[i]) {
            last = i;
            break;
        }
    for (int i = last; i >= 0; --i) {
        if (scan[i]) {
            levels[total] = scan[i];
            runs[total] = 0;
            ++total;
        } else {
            // scan[last] is non-zero, so total is at least 1 here.
            ++runs[total - 1];
            ++totalZeros;
        }
    }
    int trailingOnes = 0;
    while (trailingOnes < total && trailingOnes < 3 && std::abs(levels[trailingOnes]) == 1) ++trailingOnes;
    bw.Put(CoeffToken(NcClass(nC), total, trailingOnes));
    if (total == 0) return 0;
    for (int i = 0; i < trailingOnes; ++i) bw.Put(levels[i] < 0 ? 1 : 0, 1);
    int suffixLength = (total > 10 && trailingOnes < 3) ? 1 : 0;
    for (int i = trailingOnes; i < total; ++i) WriteLevel(bw, levels[i], suffixLength, i == trailingOnes && trailingOnes < 3);
    // A full block has no zeros, so nothing is sent.
    if (total < maxNumCoeff) bw.Put(nC < 0 ? TotalZerosChromaDc(total, totalZeros) : TotalZeros4x4(total, totalZeros));
    int zerosLeft = totalZeros;
    // The lowest-frequency level's run is not written: it equals whatever zerosLeft remains.
    for (int i = 0; i < total - 1 && zerosLeft > 0; ++i) {
        bw.Put(RunBefore(zerosLeft, runs[i]));
        zerosLeft -= runs[i];
    }
    return total;
}

}  // namespace kv
