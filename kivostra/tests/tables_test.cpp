// The transcribed CAVLC tables: every table is a complete or prefix-free code, so a single wrong
// bit in the transcription shows here even where no test stream uses that code.
#include <gtest/gtest.h>

#include <vector>

#include "tables.h"

namespace {

// True when no code is a prefix of another.
bool PrefixFree(const std::vector<kv::Vlc>& codes) {
    for (size_t a = 0; a < codes.size(); ++a)
        for (size_t b = 0; b < codes.size(); ++b) {
            // Longer codes are skipped because the same pair comes up again with the roles
            // swapped. For 01 against 011, the longer one shifted right by one gives 01, a clash;
            // equal lengths shift by zero, so duplicates are caught too.
            if (a == b || codes[a].len > codes[b].len) continue;
            if ((codes[b].code >> (codes[b].len - codes[a].len)) == codes[a].code) return false;
        }
    return true;
}

TEST(Tables, CoeffTokenTablesArePrefixFree) {
    for (int cls = 0; cls < 5; ++cls) {
        std::vector<kv::Vlc> codes;
        // Class 4 stops at four coefficients. Trailing ones exceed neither three nor the total,
        // which makes 62 codes for each other class and 14 here.
        const int maxTotal = cls == 4 ? 4 : 16;
        for (int tc = 0; tc <= maxTotal; ++tc)
            for (int t1 = 0; t1 <= 3 && t1 <= tc; ++t1) {
                kv::Vlc v = kv::CoeffToken(cls, tc, t1);
                ASSERT_GT(v.len, 0) << cls << " " << tc << " " << t1;
                codes.push_back(v);
            }
        EXPECT_TRUE(PrefixFree(codes)) << "nC class " << cls;
    }
}

TEST(Tables, TotalZerosAndRunBeforeTablesArePrefixFree) {
    for (int tc = 1; tc <= 15; ++tc) {
        std::vector<kv::Vlc> codes;
        // Sixteen positions less tc coefficients bound the zeros: tc 15 leaves just 0 or 1. A full
        // block of 16 has no zeros to code, so the loop ends at 15.
        for (int z = 0; z <= 16 - tc; ++z) codes.push_back(kv::TotalZeros4x4(tc, z));
        EXPECT_TRUE(PrefixFree(codes)) << "total_zeros, TotalCoeff " << tc;
    }
    for (int tc = 1; tc <= 3; ++tc) {
        std::vector<kv::Vlc> codes;
        for (int z = 0; z <= 4 - tc; ++z) codes.push_back(kv::TotalZerosChromaDc(tc, z));
        EXPECT_TRUE(PrefixFree(codes)) << "chroma DC total_zeros, TotalCoeff " << tc;
    }
    for (int zl = 1; zl <= 7; ++zl) {
        std::vector<kv::Vlc> codes;
        // The last table serves seven or more zeros left, so its runs go up to 14.
        for (int r = 0; r <= (zl < 7 ? zl : 14); ++r) codes.push_back(kv::RunBefore(zl, r));
        EXPECT_TRUE(PrefixFree(codes)) << "run_before, zerosLeft " << zl;
    }
}

TEST(Tables, CodedBlockPatternMapsArePermutations) {
    // Counting how often each value appears catches a repeated entry and the value it displaced.
    std::vector<int> intra(48, 0), inter(48, 0);
    for (int i = 0; i < 48; ++i) {
        ++intra[kv::kCbpIntra[i]];
        ++inter[kv::kCbpInter[i]];
    }
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(1, intra[i]) << i;
        EXPECT_EQ(1, inter[i]) << i;
    }
}

}  // namespace
