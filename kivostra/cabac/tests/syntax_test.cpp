// Binarisation and context selection of each syntax element: bin strings against the standard's
// tables and worked examples, and round trips through the test decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "cabac_decoder.h"
#include "cabac_syntax.h"

namespace kv {
namespace {

using test::CabacDecoder;
using Bins = std::vector<test::DecodedBin>;
// Pseudo context indices for bins that use no adaptive context. They share the ctx field with real
// indices, so one expected list can mix context-coded, bypass and terminate bins in coding order.
constexpr int BY = test::kBypassCtx, TE = kCtxTerminate;

// Bins written as {ctxIdx, value} pairs; a string of bypass bins as one run.
Bins Bypass(const char* bits) {
    Bins b;
    for (const char* p = bits; *p; ++p) b.push_back({BY, *p - '0'});
    return b;
}
// Takes the left operand by value and extends that copy, so expected strings can be chained piece
// by piece without changing the operands.
Bins operator+(Bins a, const Bins& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Text form for failure messages: {40,1} followed by {43,0} prints as "(40,1)(43,0)".
std::string Show(const Bins& bins) {
    std::string s;
    for (const auto& b : bins) s += "(" + std::to_string(b.ctx) + "," + std::to_string(b.value) + ")";
    return s;
}

// Encodes one element in a P slice (I slice for intra), decodes it, checks the decoded value and
// returns the bins the decoder read (without the end_of_slice_flag).
Bins RoundTrip(const std::function<void(CabacEncoder&)>& encode, const std::function<int(CabacDecoder&)>& decode,
               int expected, bool intraSlice = false) {
    // Encoder and decoder have to start with the same three arguments. They set the initial
    // context states, and a difference there would make the decoder drift even if the binarisation
    // were right.
    CabacEncoder enc;
    enc.StartSlice(intraSlice, 0, 28);
    encode(enc);
    // The terminating bin of 1 ends the arithmetic codeword, so it has to come before Bytes() is
    // read.
    enc.EncodeTerminate(1);
    CabacDecoder dec(enc.Bytes().data(), enc.Bytes().size(), intraSlice, 0, 28);
    EXPECT_EQ(decode(dec), expected);
    EXPECT_EQ(dec.DecodeTerminate(), 1);
    EXPECT_FALSE(dec.Failed());
    // The bit position rounded up to whole bytes must equal the stream length, so the decoder has
    // neither stopped short nor left bytes over. A position of 17 bits, for instance, needs a
    // stream of 3 bytes.
    EXPECT_EQ((dec.BitPosition() + 7) / 8, enc.Bytes().size());
    // The list is copied after the terminate bin was read, so its last entry is that bin and is
    // dropped. What remains belongs to the element alone.
    Bins bins = dec.bins;
    bins.pop_back();
    return bins;
}

// One expected binarisation. ctxInc is used by the I-slice test only; the P and sub-macroblock
// tests store 0 there and ignore it.
struct MbTypeCase {
    int mbType, ctxInc;
    Bins bins;
};

// Types 1 to 24 are 1 + prediction mode + 4 * chroma + 12 * luma. For 6, the remainder 5 is mode
// 1, chroma 1, luma 0: after the first bin at 3 + ctxInc and a terminate bin of 0 (not I_PCM) come
// luma at 6, chroma as 1,0 at 7 and 8, and the mode as two bits at 9 and 10. Chroma 0 takes one
// bin, so those strings are a bin shorter.
TEST(MbTypeI, BinStringsOfTable936) {
    const MbTypeCase cases[] = {
        {0, 1, {{4, 0}}},                                               // I_NxN "0"
        {1, 0, {{3, 1}, {TE, 0}, {6, 0}, {7, 0}, {9, 0}, {10, 0}}},      // I_16x16_0_0_0 "100000"
        {4, 2, {{5, 1}, {TE, 0}, {6, 0}, {7, 0}, {9, 1}, {10, 1}}},      // I_16x16_3_0_0 "100011"
        {6, 0, {{3, 1}, {TE, 0}, {6, 0}, {7, 1}, {8, 0}, {9, 0}, {10, 1}}},  // I_16x16_1_1_0 "1001001"
        {11, 0, {{3, 1}, {TE, 0}, {6, 0}, {7, 1}, {8, 1}, {9, 1}, {10, 0}}},  // I_16x16_2_2_0 "1001110"
        {13, 1, {{4, 1}, {TE, 0}, {6, 1}, {7, 0}, {9, 0}, {10, 0}}},     // I_16x16_0_0_1 "101000"
        {24, 0, {{3, 1}, {TE, 0}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}},  // I_16x16_3_2_1 "1011111"
    };
    for (const auto& c : cases) {
        // The lambdas capture the case by reference. That is sound because RoundTrip calls both
        // before it returns and keeps neither.
        const Bins bins = RoundTrip([&](CabacEncoder& e) { EncodeMbTypeI(e, c.mbType, c.ctxInc); },
                                    [&](CabacDecoder& d) { return test::DecodeMbTypeI(d, c.ctxInc); }, c.mbType, true);
        EXPECT_EQ(bins, c.bins) << "mb_type " << c.mbType << ": " << Show(bins);
    }
}

TEST(MbTypeP, BinStringsOfTable937WithIntraSuffix) {
    const MbTypeCase cases[] = {
        {0, 0, {{14, 0}, {15, 0}, {16, 0}}},  // P_L0_16x16 "000"
        {1, 0, {{14, 0}, {15, 1}, {17, 1}}},  // P_L0_L0_16x8 "011"
        {2, 0, {{14, 0}, {15, 1}, {17, 0}}},  // P_L0_L0_8x16 "010"
        {3, 0, {{14, 0}, {15, 0}, {16, 1}}},  // P_8x8 "001"
        {5, 0, {{14, 1}, {17, 0}}},           // prefix 1, suffix I_NxN "0"
        // I_16x16_2_1_1 (5 + 19): suffix "1011010" with the suffix contexts 17..20
        {24, 0, {{14, 1}, {17, 1}, {TE, 0}, {18, 1}, {19, 1}, {19, 0}, {20, 1}, {20, 0}}},
        {6, 0, {{14, 1}, {17, 1}, {TE, 0}, {18, 0}, {19, 0}, {20, 0}, {20, 0}}},  // I_16x16_0_0_0
    };
    for (const auto& c : cases) {
        const Bins bins = RoundTrip([&](CabacEncoder& e) { EncodeMbTypeP(e, c.mbType); },
                                    [&](CabacDecoder& d) { return test::DecodeMbTypeP(d); }, c.mbType);
        EXPECT_EQ(bins, c.bins) << "mb_type " << c.mbType << ": " << Show(bins);
    }
}

// Checks the change from arithmetic coding to raw bytes and back. The order is fixed: mb_type ends
// with a terminate bin of 1, the samples follow as plain bytes, and coding then resumes with the
// end-of-slice flag. The mvd afterwards shows that the decoder found the right place to resume.
TEST(MbType, IPcmFlushesAndTheSamplesFollow) {
    for (bool intraSlice : {true, false}) {
        // A 4:2:0 macroblock holds 256 luma and 2 * 64 chroma samples. The descending pattern
        // wraps after 256 entries, so every byte value occurs at least once.
        std::vector<uint8_t> samples(384);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(255 - i);
        CabacEncoder enc;
        enc.StartSlice(intraSlice, 0, 30);
        EncodeMbSkipFlag(enc, false, 0);
        if (intraSlice) {
            EncodeMbTypeI(enc, kMbTypeIPcm, 2);
        } else {
            EncodeMbTypeP(enc, kMbTypeIntraInP + kMbTypeIPcm);
        }
        enc.PutPcmBytes(samples.data(), samples.size());
        EncodeEndOfSlice(enc, false);
        EncodeMvd(enc, -5, 0, 0);
        EncodeEndOfSlice(enc, true);

        CabacDecoder dec(enc.Bytes().data(), enc.Bytes().size(), intraSlice, 0, 30);
        EXPECT_FALSE(test::DecodeMbSkipFlag(dec, 0));
        const int mbType = intraSlice ? test::DecodeMbTypeI(dec, 2) : test::DecodeMbTypeP(dec);
        // 25 is I_PCM as an intra type; in a P slice the offset of 5 makes it 30.
        EXPECT_EQ(mbType, intraSlice ? 25 : 30);
        // This has to be looked at before any further bin is decoded, while the last recorded bin
        // is still the one that told I_PCM from the 16x16 types. The extra parentheses keep the
        // macro from splitting the initialiser at its comma.
        EXPECT_EQ(dec.bins.back(), (test::DecodedBin{TE, 1}));
        std::vector<uint8_t> got(384);
        dec.ReadPcmBytes(got.data(), got.size());
        EXPECT_EQ(got, samples);
        EXPECT_EQ(dec.DecodeTerminate(), 0);
        EXPECT_EQ(test::DecodeMvd(dec, 0, 0), -5);
        EXPECT_EQ(dec.DecodeTerminate(), 1);
        EXPECT_FALSE(dec.Failed());
    }
}

// Each bin position has its own context, 21 to 23. The third bin is not in value order: type 2
// ends in 1 and type 3 in 0.
TEST(SubMbTypeP, BinStringsOfTable938) {
    const MbTypeCase cases[] = {
        {0, 0, {{21, 1}}},
        {1, 0, {{21, 0}, {22, 0}}},
        {2, 0, {{21, 0}, {22, 1}, {23, 1}}},
        {3, 0, {{21, 0}, {22, 1}, {23, 0}}},
    };
    for (const auto& c : cases) {
        const Bins bins = RoundTrip([&](CabacEncoder& e) { EncodeSubMbTypeP(e, c.mbType); },
                                    [&](CabacDecoder& d) { return test::DecodeSubMbTypeP(d); }, c.mbType);
        EXPECT_EQ(bins, c.bins) << "sub_mb_type " << c.mbType;
    }
}

// absSum is the neighbours' summed absolute mvd and selects the first bin's context. comp selects
// the context set, which starts at 40 for component 0 and at 47 for component 1.
struct MvdCase {
    int mvd, absSum, comp;
    Bins bins;
};

// The closing 0 of the prefix is left to the caller, since a prefix of nine ones has none.
// Ones(47, 3, 48) gives contexts 48, 50, 51, and the caller's 0 then sits at 52. From the fifth
// bin on the context stays at first + 6.
Bins Ones(int first, int count, int ctx0 = -1) {
    // count prefix bins of 1 for an mvd with ctxIdxOffset first: bin 0 at ctx0, then +3..+6.
    Bins b;
    for (int i = 0; i < count; ++i) b.push_back({i == 0 ? ctx0 : first + std::min(i + 2, 6), 1});
    return b;
}

// The sums 2, 3, 32 and 33 stand on both sides of the two context thresholds. For 20, nine ones
// leave 11: order 3 covers 0 to 7, so a 1 is written and 8 taken off, then a 0 and the remaining 3
// in four bits, giving 100011. The sign bin is present only for a nonzero mvd.
TEST(Mvd, Ueg3BinStrings) {
    // Prefix: truncated unary, cMax 9; suffix: Exp-Golomb order 3 of |mvd| - 9; sign last.
    const MvdCase cases[] = {
        {0, 0, 0, {{40, 0}}},
        {0, 2, 0, {{40, 0}}},                                    // sum < 3: ctxIdxInc 0
        {1, 3, 0, Ones(40, 1, 41) + Bins{{43, 0}} + Bypass("0")},  // sum 3..32: 1
        {-3, 32, 1, Ones(47, 3, 48) + Bins{{52, 0}} + Bypass("1")},
        {4, 33, 1, Ones(47, 4, 49) + Bins{{53, 0}} + Bypass("0")},  // sum > 32: 2
        {8, 0, 0, Ones(40, 8, 40) + Bins{{46, 0}} + Bypass("0")},
        {9, 0, 0, Ones(40, 9, 40) + Bypass("0000") + Bypass("0")},       // suffix EG3(0) = 0 000
        {-16, 0, 0, Ones(40, 9, 40) + Bypass("0111") + Bypass("1")},     // EG3(7) = 0 111
        {20, 0, 1, Ones(47, 9, 47) + Bypass("100011") + Bypass("0")},    // EG3(11) = 10 0011
        {-100, 5, 0, Ones(40, 9, 41) + Bypass("1110100011") + Bypass("1")},  // EG3(91) = 1110 100011
    };
    for (const auto& c : cases) {
        const Bins bins = RoundTrip([&](CabacEncoder& e) { EncodeMvd(e, c.mvd, c.absSum, c.comp); },
                                    [&](CabacDecoder& d) { return test::DecodeMvd(d, c.absSum, c.comp); }, c.mvd);
        EXPECT_EQ(bins, c.bins) << "mvd " << c.mvd << ": " << Show(bins);
    }
}

// Each leading 1 takes 2^k off the value and raises k by one; a 0 then ends the prefix and the
// rest follows in k bits. For 6 at order 0, taking off 1 and 2 leaves 3 in two bits: 110 11.
TEST(ExpGolomb, BypassBinStrings) {
    struct Case {
        uint32_t value;
        int k;
        const char* bits;
    };
    const Case cases[] = {{0, 0, "0"}, {1, 0, "100"}, {2, 0, "101"}, {3, 0, "11000"}, {6, 0, "11011"},
                          {7, 0, "1110000"}, {0, 3, "0000"}, {8, 3, "100000"}, {23, 3, "101111"}};
    for (const auto& c : cases) {
        CabacEncoder enc;
        enc.StartSlice(false, 0, 26);
        EncodeExpGolombBypass(enc, c.value, c.k);
        enc.EncodeTerminate(1);
        CabacDecoder dec(enc.Bytes().data(), enc.Bytes().size(), false, 0, 26);
        std::string got;
        // Reads exactly as many raw bins as the expected string has, without an Exp-Golomb
        // decoder. The terminate bin read next also checks the length, as it should stand directly
        // behind them.
        for (size_t i = 0; i < std::strlen(c.bits); ++i) got += static_cast<char>('0' + dec.DecodeBypass());
        EXPECT_EQ(got, c.bits) << "EG" << c.k << "(" << c.value << ")";
        EXPECT_EQ(dec.DecodeTerminate(), 1);
    }
}

// The meaning of arg depends on the test: a yes/no flag for mb_qp_delta, the first bin's context
// increment for the chroma mode and ref_idx, and unused for the luma modes.
struct SimpleCase {
    int value, arg;
    Bins bins;
};

// A positive delta v maps to 2v - 1, any other to -2v, and the result is written as that many ones
// and a 0. For -2 that is four ones: the first bin at 60 + flag, the second at 62, all later ones
// at 63.
TEST(MbQpDelta, UnaryOfTheMappedValue) {
    // Mapping of Table 9-3: 0, 1, -1, 2, -2 -> 0, 1, 2, 3, 4.
    const SimpleCase cases[] = {
        {0, 0, {{60, 0}}},
        {0, 1, {{61, 0}}},
        {1, 1, {{61, 1}, {62, 0}}},
        {-1, 0, {{60, 1}, {62, 1}, {63, 0}}},
        {2, 0, {{60, 1}, {62, 1}, {63, 1}, {63, 0}}},
        {-2, 0, {{60, 1}, {62, 1}, {63, 1}, {63, 1}, {63, 0}}},
    };
    for (const auto& c : cases) {
        const Bins bins = RoundTrip([&](CabacEncoder& e) { EncodeMbQpDelta(e, c.value, c.arg != 0); },
                                    [&](CabacDecoder& d) { return test::DecodeMbQpDelta(d, c.arg != 0); }, c.value);
        EXPECT_EQ(bins, c.bins) << "mb_qp_delta " << c.value << ": " << Show(bins);
    }
}

// The chroma mode's first bin is at 64 plus the increment and the rest share 67. A luma value of
// -1 means the predicted mode is kept and costs one bin of 1; 0 to 7 write a 0 and then three
// bits, all at context 69.
TEST(IntraModes, ChromaTruncatedUnaryAnd4x4FixedLength) {
    const SimpleCase chroma[] = {
        {0, 2, {{66, 0}}},
        {1, 0, {{64, 1}, {67, 0}}},
        {2, 0, {{64, 1}, {67, 1}, {67, 0}}},
        {3, 1, {{65, 1}, {67, 1}, {67, 1}}},  // cMax 3: no terminating 0
    };
    for (const auto& c : chroma) {
        const Bins bins = RoundTrip([&](CabacEncoder& e) { EncodeIntraChromaPredMode(e, c.value, c.arg); },
                                    [&](CabacDecoder& d) { return test::DecodeIntraChromaPredMode(d, c.arg); },
                                    c.value, true);
        EXPECT_EQ(bins, c.bins) << "intra_chroma_pred_mode " << c.value;
    }
    const SimpleCase luma[] = {
        {-1, 0, {{68, 1}}},
        {6, 0, {{68, 0}, {69, 0}, {69, 1}, {69, 1}}},  // least significant bit first
        {1, 0, {{68, 0}, {69, 1}, {69, 0}, {69, 0}}},
    };
    for (const auto& c : luma) {
        // The encoder takes an array of modes and a count, so the single value is passed by
        // address with count 1. The decoder reads one mode per call.
        const Bins bins = RoundTrip([&](CabacEncoder& e) { EncodeIntra4x4PredModes(e, &c.value, 1); },
                                    [&](CabacDecoder& d) { return test::DecodeIntra4x4PredMode(d); }, c.value, true);
        EXPECT_EQ(bins, c.bins) << "rem_intra4x4_pred_mode " << c.value;
    }
}

// ref_idx is plain unary: the first bin at 54 plus the increment, the second at 58, the rest at
// 59.
TEST(RefIdxAndSkip, UnaryAndNeighbourContexts) {
    const SimpleCase refs[] = {
        {0, 3, {{57, 0}}},
        {1, 1, {{55, 1}, {58, 0}}},
        {3, 2, {{56, 1}, {58, 1}, {59, 1}, {59, 0}}},
    };
    for (const auto& c : refs) {
        const Bins bins = RoundTrip([&](CabacEncoder& e) { EncodeRefIdx(e, c.value, c.arg); },
                                    [&](CabacDecoder& d) { return test::DecodeRefIdx(d, c.arg); }, c.value);
        EXPECT_EQ(bins, c.bins) << "ref_idx " << c.value;
    }
    // The arguments come in pairs, one pair per neighbour: available, then skipped (or, for
    // MbTypeICtxInc, the flag that cancels its term). A neighbour adds 1 only when it is available
    // and its flag is false, so the result lies between 0 and 2.
    EXPECT_EQ(MbSkipCtxInc(false, false, true, false), 1);
    EXPECT_EQ(MbSkipCtxInc(true, true, true, false), 1);
    EXPECT_EQ(MbSkipCtxInc(true, false, true, false), 2);
    EXPECT_EQ(MbTypeICtxInc(true, true, true, false), 1);
    EXPECT_EQ(MbTypeICtxInc(false, false, true, false), 1);
    for (int inc = 0; inc < 3; ++inc) {
        const Bins bins = RoundTrip([&](CabacEncoder& e) { EncodeMbSkipFlag(e, true, inc); },
                                    [&](CabacDecoder& d) { return test::DecodeMbSkipFlag(d, inc); }, 1);
        EXPECT_EQ(bins, (Bins{{11 + inc, 1}}));
    }
}

// Bits 0 to 3 of a pattern flag the four 8x8 luma blocks and the bits from 4 up hold the chroma
// value 0 to 2. So 0x2F is all luma with chroma 2.
struct CbpCase {
    int cbp, cbpA, cbpB;
    Bins bins;
};

// A luma bin's context is 73, plus 1 if the block to the left is uncoded, plus 2 if the one above
// is. Blocks inside the macroblock use bins already coded. For 0x15, block 0 has a coded left and
// an uncoded upper neighbour (75), blocks 1 and 2 have both coded (73), and block 3 lies under
// uncoded block 1 (75). The chroma bins add 1 for left and 2 for above: at 77 if that chroma is
// nonzero, at 81 if it is 2.
TEST(CodedBlockPattern, PrefixPer8x8BlockAndChromaSuffix) {
    const CbpCase cases[] = {
        // Neighbours unavailable: their luma counts as coded (condTerm 0), chroma as 0.
        {0x2F, kCbpUnavailable, kCbpUnavailable, {{73, 1}, {73, 1}, {73, 1}, {73, 1}, {77, 1}, {81, 1}}},
        // Skipped neighbours: nothing coded (condTerm 1 for luma).
        {0x00, kCbpSkip, kCbpSkip, {{76, 0}, {76, 0}, {76, 0}, {76, 0}, {77, 0}}},
        // Left I_PCM (luma coded, chroma 2), upper luma 1010 chroma 0; current luma 0101 chroma 1.
        {0x15, kCbpPcm, 0x0A, {{75, 1}, {73, 0}, {73, 1}, {75, 0}, {78, 1}, {82, 0}}},
        // Upper chroma 2, left chroma 1: bin 0 inc 1 + 2, bin 1 inc 2.
        {0x23, 0x1F, 0x2F, {{73, 1}, {73, 1}, {73, 0}, {74, 0}, {80, 1}, {83, 1}}},
    };
    for (const auto& c : cases) {
        const Bins bins = RoundTrip([&](CabacEncoder& e) { EncodeCodedBlockPattern(e, c.cbp, c.cbpA, c.cbpB); },
                                    [&](CabacDecoder& d) { return test::DecodeCodedBlockPattern(d, c.cbpA, c.cbpB); },
                                    c.cbp);
        EXPECT_EQ(bins, c.bins) << "cbp " << c.cbp << ": " << Show(bins);
    }
}

// coeffs must hold exactly maxNum values in coding order. The first expected bin is the coded
// block flag, at the category's base plus cbfInc.
struct ResidualCase {
    const char* what;
    int cat, maxNum, cbfInc;
    std::vector<int32_t> coeffs;
    Bins bins;
};

// The map runs forward, and a last flag follows only a significant position; if none is set before
// the final position, that one is implied and gets no flags. Levels run backwards. Until a level
// above 1 appears, the first bin's context rises with the ones seen: 248, 249, 250 for the levels
// 1, -1, 3. After that it is 247, and later bins use 252 plus the number of levels above 1 so far,
// at most 4 (3 for chroma DC).
TEST(Residual, SignificanceMapAndLevelContexts) {
    // ctxIdx bases for LumaLevel4x4 (cat 2): coded_block_flag 93, significant 134, last 195,
    // coeff_abs_level_minus1 247 (bin 0: +0..4, others +5..9); chroma DC (cat 3): 97, 149, 210, 257.
    const ResidualCase cases[] = {
        {"empty block", 2, 16, 1, std::vector<int32_t>(16, 0), {{94, 0}}},
        {"single 1 at position 0", 2, 16, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         Bins{{93, 1}, {134, 1}, {195, 1}, {248, 0}} + Bypass("0")},
        {"levels in reverse order", 2, 16, 3, {3, -1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         Bins{{96, 1}, {134, 1}, {195, 0}, {135, 1}, {196, 0}, {136, 0}, {137, 1}, {198, 1}} +
             Bins{{248, 0}} + Bypass("0") +                              // position 3: 1
             Bins{{249, 0}} + Bypass("1") +                              // position 1: -1
             Bins{{250, 1}, {252, 1}, {252, 0}} + Bypass("0")},           // position 0: 3
        {"last position implied", 2, 16, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -16},
         Bins{{93, 1}, {134, 0}, {135, 0}, {136, 0}, {137, 0}, {138, 0}, {139, 0}, {140, 0}, {141, 0},
              {142, 0}, {143, 0}, {144, 0}, {145, 0}, {146, 0}, {147, 0}, {148, 0}} +
             Bins{{248, 1}, {252, 1}, {252, 1}, {252, 1}, {252, 1}, {252, 1}, {252, 1}, {252, 1}, {252, 1},
                  {252, 1}, {252, 1}, {252, 1}, {252, 1}, {252, 1}} +
             Bypass("100") + Bypass("1")},  // |level| - 1 = 15: prefix 14 ones, suffix EG0(1)
        {"greater-than-one count saturates", 2, 16, 0, {2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         Bins{{93, 1}, {134, 1}, {195, 0}, {135, 1}, {196, 0}, {136, 1}, {197, 0}, {137, 1}, {198, 0},
              {138, 1}, {199, 0}, {139, 1}, {200, 1}} +
             Bins{{248, 1}, {252, 0}} + Bypass("0") + Bins{{247, 1}, {253, 0}} + Bypass("0") +
             Bins{{247, 1}, {254, 0}} + Bypass("0") + Bins{{247, 1}, {255, 0}} + Bypass("0") +
             Bins{{247, 1}, {256, 0}} + Bypass("0") + Bins{{247, 1}, {256, 0}} + Bypass("0")},
        {"chroma DC: map contexts stop at 2, fewer level contexts", 3, 4, 0, {2, 2, 2, 5},
         Bins{{97, 1}, {149, 1}, {210, 0}, {150, 1}, {211, 0}, {151, 1}, {212, 0}} +
             Bins{{258, 1}, {262, 1}, {262, 1}, {262, 1}, {262, 0}} + Bypass("0") +
             Bins{{257, 1}, {263, 0}} + Bypass("0") + Bins{{257, 1}, {264, 0}} + Bypass("0") +
             Bins{{257, 1}, {265, 0}} + Bypass("0")},
        {"luma AC, 15 coefficients", 1, 15, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         Bins{{91, 1}, {120, 0}, {121, 0}, {122, 0}, {123, 0}, {124, 0}, {125, 0}, {126, 0}, {127, 0},
              {128, 0}, {129, 0}, {130, 0}, {131, 0}, {132, 0}, {133, 0}} +
             Bins{{238, 0}} + Bypass("0")},
        {"luma DC", 0, 16, 1, {0, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         Bins{{86, 1}, {105, 0}, {106, 1}, {167, 1}, {228, 1}, {232, 0}} + Bypass("1")},
        {"chroma AC", 4, 15, 0, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         Bins{{101, 1}, {152, 0}, {153, 0}, {154, 1}, {215, 1}, {267, 0}} + Bypass("0")},
    };
    for (const auto& c : cases) {
        // Prefilled with 99, a value no case contains, so a position the decoder fails to write
        // shows up, also in the empty block where it must store zeros.
        std::vector<int32_t> decoded(c.maxNum, 99);
        const Bins bins = RoundTrip(
            [&](CabacEncoder& e) { EncodeResidualBlock(e, c.coeffs.data(), c.maxNum, c.cat, c.cbfInc); },
            [&](CabacDecoder& d) { return test::DecodeResidualBlock(d, decoded.data(), c.maxNum, c.cat, c.cbfInc); },
            c.bins.front().value);
        // The round trip itself compares only the returned coded block flag; the coefficients are
        // checked here.
        EXPECT_EQ(decoded, c.coeffs) << c.what;
        EXPECT_EQ(bins, c.bins) << c.what << ": " << Show(bins);
    }
    // The same bytes from the levels read through a scan order (here: backwards).
    for (const auto& c : cases) {
        // order[i] is where the i-th coefficient in coding order lies in levels. With four
        // coefficients the order is 3, 2, 1, 0, and {2, 2, 2, 5} is stored as {5, 2, 2, 2}.
        std::vector<uint8_t> order(c.maxNum);
        std::vector<int32_t> levels(c.maxNum);
        for (int i = 0; i < c.maxNum; ++i) {
            order[i] = static_cast<uint8_t>(c.maxNum - 1 - i);
            levels[c.maxNum - 1 - i] = c.coeffs[i];
        }
        // The scan-order overload is also given the number of nonzero levels. {3, -1, 0, 1, 0,
        // ...} has 13 zeros in 16, so the count is 3.
        const int count = static_cast<int>(c.maxNum - std::count(c.coeffs.begin(), c.coeffs.end(), 0));
        CabacEncoder scanned, ordered;
        scanned.StartSlice(false, 0, 28);
        ordered.StartSlice(false, 0, 28);
        // The encoding happens inside the comparison, once per encoder. The two overloads must
        // agree in return value here and in bytes after the terminate bin.
        EXPECT_EQ(EncodeResidualBlock(scanned, c.coeffs.data(), c.maxNum, c.cat, c.cbfInc),
                  EncodeResidualBlock(ordered, levels.data(), order.data(), c.maxNum, c.cat, c.cbfInc, count))
            << c.what;
        scanned.EncodeTerminate(1);
        ordered.EncodeTerminate(1);
        EXPECT_EQ(scanned.Bytes(), ordered.Bytes()) << c.what;
    }
}

// The arguments are neighbour available, I_PCM, coded, and current macroblock intra. The last one
// matters only when the neighbour is unavailable: the fourth case is intra and still gives 0.
TEST(Residual, CodedBlockFlagNeighbourTerms) {
    EXPECT_EQ(CodedBlockFlagCond(false, false, false, true), 1);   // outside, intra macroblock
    EXPECT_EQ(CodedBlockFlagCond(false, false, false, false), 0);  // outside, inter macroblock
    EXPECT_EQ(CodedBlockFlagCond(true, true, false, false), 1);    // I_PCM neighbour
    EXPECT_EQ(CodedBlockFlagCond(true, false, false, true), 0);    // no block / not coded
    EXPECT_EQ(CodedBlockFlagCond(true, false, true, false), 1);
}

// A random mix of all elements with random arguments, as a macroblock writer would emit them,
// decoded back element by element.
TEST(SyntaxRoundTrip, RandomMacroblockStreams) {
    // kKinds stays last because it serves as the count for drawing a kind. New kinds go before it
    // and need a case in all three switches below.
    enum Kind { kSkip, kTypeI, kTypeP, kSub, kRef, kMvd, kQp, kChroma, kIntra4, kCbp, kResidual, kKinds };
    // value is what the decoder must return, and arg and arg2 carry the context inputs, which both
    // sides need alike. For a residual block they are category and flag increment, value stays 0,
    // and coeffs holds the expected data.
    struct Element {
        Kind kind;
        int value, arg, arg2;
        std::vector<int32_t> coeffs;
    };
    // Coefficients per block, indexed by category as in the residual cases above.
    const int maxNum[5] = {16, 15, 16, 4, 15};
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        // Gives 0 to n - 1; n must be above zero.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        std::vector<Element> elements;
        for (int i = 0; i < 3000; ++i) {
            Element e{static_cast<Kind>(pick(kKinds)), 0, 0, 0, {}};
            switch (e.kind) {
            case kSkip: e.value = pick(2); e.arg = pick(3); break;
            case kTypeI: e.value = pick(25); e.arg = pick(3); break;  // not I_PCM here
            // Half the draws are inter types 0 to 3, the others intra types 0 to 24 behind the P
            // prefix. I_PCM is left out here too, since raw samples would have to follow it.
            case kTypeP: e.value = pick(2) ? kMbTypeIntraInP + pick(25) : pick(4); break;
            case kSub: e.value = pick(4); break;
            case kRef: e.value = pick(2) ? pick(3) : pick(32); e.arg = pick(4); break;
            // Two draws in three fall within -20 to 20, around the change from prefix to suffix at
            // 9; the others reach 2000 either way. Sums up to 59 cover all three first-bin
            // contexts.
            case kMvd: e.value = pick(3) ? pick(41) - 20 : pick(4001) - 2000; e.arg = pick(60); e.arg2 = pick(2); break;
            case kQp: e.value = pick(52) - 26; e.arg = pick(2); break;
            case kChroma: e.value = pick(4); e.arg = pick(3); break;
            case kIntra4: e.value = pick(9) - 1; break;
            // The shift binds tighter than the or, so each pattern is luma 0 to 15 with chroma 0
            // to 2 above it. The neighbour patterns are drawn the same way, without the special
            // values for unavailable, skipped and I_PCM.
            case kCbp: e.value = pick(16) | pick(3) << 4; e.arg = pick(16) | pick(3) << 4; e.arg2 = pick(16) | pick(3) << 4; break;
            case kResidual: {
                e.arg = pick(5);
                e.arg2 = pick(4);
                e.coeffs.assign(maxNum[e.arg], 0);
                // One density per block: 0 gives an empty block, 3 fills about three positions in
                // four. Most levels lie within -3 to 3, and one in eight is drawn from a range
                // wide enough to need the Exp-Golomb suffix.
                const int density = pick(4);
                for (auto& v : e.coeffs) {
                    if (pick(4) < density) v = pick(8) ? pick(7) - 3 : pick(4001) - 2000;
                }
                break;
            }
            case kKinds: break;
            }
            elements.push_back(e);
        }
        CabacEncoder enc;
        // Over the seeds the second argument takes 0, 1 and 2 and the third runs from 11 to 30.
        // The decoder below must be built with the same expressions.
        enc.StartSlice(false, static_cast<int>(seed % 3), 10 + static_cast<int>(seed));
        for (const auto& e : elements) {
            switch (e.kind) {
            case kSkip: EncodeMbSkipFlag(enc, e.value != 0, e.arg); break;
            case kTypeI: EncodeMbTypeI(enc, e.value, e.arg); break;
            case kTypeP: EncodeMbTypeP(enc, e.value); break;
            case kSub: EncodeSubMbTypeP(enc, e.value); break;
            case kRef: EncodeRefIdx(enc, e.value, e.arg); break;
            case kMvd: EncodeMvd(enc, e.value, e.arg, e.arg2); break;
            case kQp: EncodeMbQpDelta(enc, e.value, e.arg != 0); break;
            case kChroma: EncodeIntraChromaPredMode(enc, e.value, e.arg); break;
            case kIntra4: EncodeIntra4x4PredModes(enc, &e.value, 1); break;
            case kCbp: EncodeCodedBlockPattern(enc, e.value, e.arg, e.arg2); break;
            case kResidual: EncodeResidualBlock(enc, e.coeffs.data(), maxNum[e.arg], e.arg, e.arg2); break;
            case kKinds: break;
            }
            // A terminate bin of 0 follows every element, so it is mixed with the context-coded
            // and bypass bins throughout the stream. The decoder has to read one at the same
            // places.
            EncodeEndOfSlice(enc, false);
        }
        EncodeEndOfSlice(enc, true);

        CabacDecoder dec(enc.Bytes().data(), enc.Bytes().size(), false, static_cast<int>(seed % 3),
                         10 + static_cast<int>(seed));
        for (size_t i = 0; i < elements.size(); ++i) {
            const auto& e = elements[i];
            int got = 0;
            // Sized for the largest block and cut to the category's count before the comparison,
            // as vectors of different length are unequal.
            std::vector<int32_t> coeffs(16);
            switch (e.kind) {
            case kSkip: got = test::DecodeMbSkipFlag(dec, e.arg); break;
            case kTypeI: got = test::DecodeMbTypeI(dec, e.arg); break;
            case kTypeP: got = test::DecodeMbTypeP(dec); break;
            case kSub: got = test::DecodeSubMbTypeP(dec); break;
            case kRef: got = test::DecodeRefIdx(dec, e.arg); break;
            case kMvd: got = test::DecodeMvd(dec, e.arg, e.arg2); break;
            case kQp: got = test::DecodeMbQpDelta(dec, e.arg != 0); break;
            case kChroma: got = test::DecodeIntraChromaPredMode(dec, e.arg); break;
            case kIntra4: got = test::DecodeIntra4x4PredMode(dec); break;
            case kCbp: got = test::DecodeCodedBlockPattern(dec, e.arg, e.arg2); break;
            case kResidual:
                test::DecodeResidualBlock(dec, coeffs.data(), maxNum[e.arg], e.arg, e.arg2);
                coeffs.resize(maxNum[e.arg]);
                ASSERT_EQ(coeffs, e.coeffs) << "seed " << seed << " element " << i;
                // The coefficients were compared above and the return value is not used, so this
                // only lets the common check below pass.
                got = e.value;
                break;
            case kKinds: break;
            }
            // A fatal assertion, because after one wrong element the decoder is out of step and
            // each later mismatch would be noise. It ends the whole test, remaining seeds
            // included.
            ASSERT_EQ(got, e.value) << "seed " << seed << " element " << i << " kind " << e.kind;
            ASSERT_EQ(dec.DecodeTerminate(), 0) << "seed " << seed << " element " << i;
        }
        EXPECT_EQ(dec.DecodeTerminate(), 1);
        EXPECT_FALSE(dec.Failed());
        EXPECT_EQ((dec.BitPosition() + 7) / 8, enc.Bytes().size());
    }
}

}  // namespace
}  // namespace kv
