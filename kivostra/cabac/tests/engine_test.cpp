// The arithmetic coder: random bins through the encoder and the decoder of the standard.
#include <gtest/gtest.h>

#include <random>
#include <type_traits>

#include "cabac_decoder.h"
#include "cabac_encoder.h"
#include "cabac_reference_encoder.h"

namespace kv {
namespace {

using test::CabacDecoder;

enum class Op { Decision, Bypass, BypassBits, Terminate0, Pcm };
struct Step {
    Op op;
    int ctx;  // BypassBits: the number of bins
    int bin;  // BypassBits: their bits
};

// A random bin sequence. Each context gets its own probability of a 1, from fair to very skewed,
// so that states walk the whole table and long runs (and carries through many 0xFF bytes) occur.
std::vector<Step> RandomSteps(uint32_t seed, int count, int bypassPercent, bool withPcm) {
    std::mt19937 rng(seed);
    std::vector<double> p1(kCabacContexts);
    const double skews[] = {0.5, 0.3, 0.1, 0.02, 0.001, 0.999, 0.98, 0.9};
    for (auto& p : p1) p = skews[rng() % 8];
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        const uint32_t r = rng() % 1000;
        if (withPcm && r == 0) {
            steps.push_back({Op::Pcm, 0, 0});
        } else if (r < 5) {
            steps.push_back({Op::Terminate0, 0, 0});
        } else if (static_cast<int>(r % 100) < bypassPercent) {
            if (r % 7 == 0) {  // a run through EncodeBypassBits
                const int n = 1 + static_cast<int>(rng() % 31);
                steps.push_back({Op::BypassBits, n, static_cast<int>(rng() & ((1u << n) - 1))});
            } else {
                steps.push_back({Op::Bypass, 0, static_cast<int>(rng() & 1)});
            }
        } else {
            int ctx = static_cast<int>(rng() % kCabacContexts);
            if (ctx == kCtxTerminate) ctx = 0;
            const int bin = std::uniform_real_distribution<double>(0, 1)(rng) < p1[ctx];
            steps.push_back({Op::Decision, ctx, bin});
        }
    }
    return steps;
}

std::vector<uint8_t> PcmSamples(size_t index) {
    std::vector<uint8_t> s(384);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(i * 7 + index * 13);
    return s;
}

template <class Encoder>
void Encode(Encoder& enc, const std::vector<Step>& steps) {
    size_t pcm = 0;
    for (const Step& s : steps) {
        switch (s.op) {
        case Op::Decision: enc.EncodeDecision(s.ctx, s.bin); break;
        case Op::Bypass: enc.EncodeBypass(s.bin); break;
        case Op::BypassBits:
            if constexpr (std::is_same_v<Encoder, CabacEncoder>) {
                enc.EncodeBypassBits(static_cast<uint32_t>(s.bin), s.ctx);
            } else {  // the reference: bin by bin
                for (int k = s.ctx - 1; k >= 0; --k) enc.EncodeBypass((s.bin >> k) & 1);
            }
            break;
        case Op::Terminate0: enc.EncodeTerminate(0); break;
        case Op::Pcm: {
            enc.EncodeTerminate(1);
            const auto samples = PcmSamples(pcm++);
            enc.PutPcmBytes(samples.data(), samples.size());
            break;
        }
        }
    }
    enc.EncodeTerminate(1);
}

// Decodes the steps back; returns the first mismatch as a message, empty when all match.
std::string Decode(CabacDecoder& dec, const std::vector<Step>& steps) {
    size_t pcm = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        int got = 0, want = s.bin;
        switch (s.op) {
        case Op::Decision: got = dec.DecodeDecision(s.ctx); break;
        case Op::Bypass: got = dec.DecodeBypass(); break;
        case Op::BypassBits:
            for (int k = 0; k < s.ctx; ++k) got = got * 2 + dec.DecodeBypass();
            break;
        case Op::Terminate0: got = dec.DecodeTerminate(); break;
        case Op::Pcm: {
            want = 1;
            got = dec.DecodeTerminate();
            std::vector<uint8_t> samples(384);
            dec.ReadPcmBytes(samples.data(), samples.size());
            if (samples != PcmSamples(pcm++)) return "PCM samples differ at step " + std::to_string(i);
            break;
        }
        }
        if (got != want) return "bin differs at step " + std::to_string(i);
    }
    if (dec.DecodeTerminate() != 1) return "end of slice not decoded";
    return {};
}

struct RoundTripCase {
    bool intra;
    int idc, qp;
    int bypassPercent;
    bool pcm;
};

class EngineRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(EngineRoundTrip, DecoderReadsBackEveryBinAndEndsOnTheStopBit) {
    const RoundTripCase c = GetParam();
    CabacEncoder enc;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const auto steps = RandomSteps(seed * 7919 + c.qp, 20000, c.bypassPercent, c.pcm);
        enc.StartSlice(c.intra, c.idc, c.qp);
        Encode(enc, steps);
        const auto& bytes = enc.Bytes();
        ASSERT_FALSE(bytes.empty());

        CabacDecoder dec(bytes.data(), bytes.size(), c.intra, c.idc, c.qp);
        ASSERT_EQ(Decode(dec, steps), "") << "seed " << seed;
        EXPECT_FALSE(dec.Failed());
        // The decoder stops right after the rbsp_stop_one_bit, which ends the last byte but for
        // the zero bits of the alignment.
        const size_t end = dec.BitPosition();
        ASSERT_GT(end, 0u);
        EXPECT_EQ((end + 7) / 8, bytes.size());
        EXPECT_EQ((bytes.back() >> ((8 - end % 8) % 8)) & 1, 1);
        EXPECT_EQ(bytes.back() & ((1 << ((8 - end % 8) % 8)) - 1), 0);
        for (int ctx = 0; ctx < kCabacContexts; ++ctx) {
            ASSERT_EQ(enc.State(ctx), dec.State(ctx)) << "ctxIdx " << ctx;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineRoundTrip,
                         ::testing::Values(RoundTripCase{true, 0, 26, 0, false},   // decisions only
                                           RoundTripCase{false, 0, 0, 20, false},  // with bypass bins
                                           RoundTripCase{false, 1, 51, 50, true},  // I_PCM restarts
                                           RoundTripCase{false, 2, 37, 100, false}));  // bypass only

TEST(Engine, SameBytesAsTheStandardsBitSerialProcedure) {
    // The byte-wise carry handling must reproduce PutBit / bitsOutstanding bit for bit, flushes
    // and PCM restarts included. (These streams contain carries through stored 0xFF bytes: an
    // encoder that stops the carry at the last byte fails here.)
    CabacEncoder enc;
    test::ReferenceCabacEncoder ref;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const bool intra = seed % 4 == 0;
        const int idc = static_cast<int>(seed % 3), qp = static_cast<int>(seed * 7 % 52);
        const auto steps = RandomSteps(seed, static_cast<int>(seed * 311 % 9000), static_cast<int>(seed * 37 % 101),
                                       seed % 2 == 1);
        enc.StartSlice(intra, idc, qp);
        ref.StartSlice(intra, idc, qp);
        Encode(enc, steps);
        Encode(ref, steps);
        ASSERT_EQ(enc.Bytes(), ref.Bytes()) << "seed " << seed;
    }
}

TEST(Engine, RunsOfOneBinValueCodeAsTheirBinsOneByOne) {
    // Runs of every length a run takes, of MPS and of LPS bins, between single decisions that walk
    // the contexts through their states (skewed contexts reach the high ones, where runs of 8 and 4
    // renormalise least) and the range through its quarters.
    CabacEncoder enc;
    test::ReferenceCabacEncoder ref;
    const double skews[] = {0.5, 0.2, 0.9, 0.99, 0.999};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const int ctxBase = static_cast<int>(seed * 31 % 200);
        const double p1 = skews[seed % 5];
        uint32_t bins = 0;
        enc.StartSlice(seed % 2 == 0, static_cast<int>(seed % 3), static_cast<int>(seed * 11 % 52));
        ref.StartSlice(seed % 2 == 0, static_cast<int>(seed % 3), static_cast<int>(seed * 11 % 52));
        for (int i = 0; i < 3000; ++i) {
            const int ctx = ctxBase + static_cast<int>(rng() % 4);
            const int bin = std::uniform_real_distribution<double>(0, 1)(rng) < p1;
            const int count = rng() % 3 == 0 ? 1 : static_cast<int>(rng() % 16);
            {
                CabacRun run(enc);
                run.EncodeRun(ctx, bin, count);
            }
            for (int k = 0; k < count; ++k) ref.EncodeDecision(ctx, bin);
            bins += static_cast<uint32_t>(count);
        }
        ASSERT_EQ(enc.BinCount(), bins) << "seed " << seed;
        enc.EncodeTerminate(1);
        ref.EncodeTerminate(1);
        ASSERT_EQ(enc.Bytes(), ref.Bytes()) << "seed " << seed;
    }
}

TEST(Engine, EmptySliceFlushesToTheStandardsBits) {
    // end_of_slice_flag alone: codILow 508 after the terminate bin, seven outstanding bits on
    // renormalisation, resolved by bit 0 (the suppressed first bit) into 1111111, then 0 and the
    // stop bit 1, then zero alignment: 11111110 1.......
    CabacEncoder enc;
    enc.StartSlice(false, 0, 26);
    EXPECT_EQ(enc.BitCount(), 9u);
    enc.EncodeTerminate(1);
    EXPECT_EQ(enc.Bytes(), (std::vector<uint8_t>{0xFE, 0x80}));
    EXPECT_EQ(enc.BinCount(), 1u);
}

TEST(Engine, BitCountPredictsTheFlushedSize) {
    CabacEncoder enc;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        enc.StartSlice(false, 0, 20 + seed % 20);
        const auto steps = RandomSteps(seed, static_cast<int>(seed * 13 % 700), 30, false);
        for (const Step& s : steps) {
            if (s.op == Op::Decision) enc.EncodeDecision(s.ctx, s.bin);
            if (s.op == Op::Bypass) enc.EncodeBypass(s.bin);
            if (s.op == Op::Terminate0) enc.EncodeTerminate(0);
        }
        const size_t bits = enc.BitCount();
        enc.EncodeTerminate(1);
        ASSERT_EQ(enc.Bytes().size(), (bits + 7) / 8) << "seed " << seed;
    }
}

TEST(Engine, StartSliceForgetsThePreviousSlice) {
    const auto steps = RandomSteps(99, 3000, 10, true);
    CabacEncoder a, b;
    a.StartSlice(true, 0, 22);
    Encode(a, RandomSteps(98, 3000, 10, true));
    a.StartSlice(false, 1, 31);
    Encode(a, steps);
    b.StartSlice(false, 1, 31);
    Encode(b, steps);
    EXPECT_EQ(a.Bytes(), b.Bytes());
    EXPECT_EQ(a.BinCount(), b.BinCount());
}

TEST(CabacZeroWords, MeetsTheBinBoundWithTheFewestWords) {
    struct Case {
        uint64_t bins, bytes;
        int mbs;
        size_t words;
    };
    // Bound: bins <= 32/3 * (bytes + 3 * words) + 96 * mbs.
    const Case cases[] = {
        {1000, 10, 1, 25},    // 24 words allow 970.7 bins, 25 allow 1002.7
        {1002, 10, 1, 25},    //
        {1003, 10, 1, 26},    //
        {96, 0, 1, 0},        // exactly at the bound
        {97, 0, 1, 1},        //
        {500000, 40000, 8160, 0},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CabacZeroWordsNeeded(c.bins, c.bytes, c.mbs), c.words) << c.bins << " bins, " << c.bytes << " bytes";
    }
}

}  // namespace
}  // namespace kv
