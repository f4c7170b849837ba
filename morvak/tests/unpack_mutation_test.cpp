// Corrupt, truncated and random packed inputs: Unpack must fail cleanly or produce exactly len
// bytes, reading only the bytes it is given and writing only the len bytes of its output. Each
// input sits in a buffer of exactly its size and the output has canaries on both sides, so the
// sanitizers of the native build (and the canaries in any build) catch a stray access.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "morvak/format.h"
#include "morvak/pack.h"
#include "morvak/screen_frames.h"
#include "morvak/tests/packed.h"

namespace {

constexpr size_t kGuard = 64;
constexpr uint8_t kCanary = 0x5a;

struct Sample {
    std::string name;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> packed;
};

std::vector<Sample> Samples() {
    const struct {
        morvak::FrameKind kind;
        uint32_t w, h;
    } frames[] = {
        {morvak::FrameKind::Text, 200, 120},
        {morvak::FrameKind::FlatUi, 161, 100},
        {morvak::FrameKind::Photo, 90, 70},
        {morvak::FrameKind::Scrolled, 123, 77},
    };
    std::vector<Sample> out;
    for (const auto& f : frames) {
        Sample s{morvak::FrameKindName(f.kind), morvak::MakeScreenFrame(f.kind, f.w, f.h, 21).bytes, {}};
        auto packed = morvak::test::PackExact(s.raw);
        if (!packed) ADD_FAILURE() << s.name << " did not pack";
        s.packed = packed.value_or(std::vector<uint8_t>{});
        out.push_back(std::move(s));
    }
    return out;
}

// Unpacks a copy of input (exactly its size) into a guarded output of len bytes.
bool UnpackGuarded(const std::vector<uint8_t>& input, size_t len) {
    const std::vector<uint8_t> in(input);
    std::vector<uint8_t> out(kGuard + len + kGuard, kCanary);
    const bool ok = morvak::Unpack(in.data(), in.size(), out.data() + kGuard, uint32_t(len));
    for (size_t i = 0; i < kGuard; ++i) {
        EXPECT_EQ(kCanary, out[i]) << "before the output";
        EXPECT_EQ(kCanary, out[kGuard + len + i]) << "after the output";
    }
    return ok;
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { morvak::format::Store32(v.data() + at, x); }

}  // namespace

TEST(UnpackMutation, BitFlipsAndOverwritesFailCleanlyOrYieldLenBytes) {
    std::mt19937 rng(1234);
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(UnpackGuarded(s.packed, s.raw.size()));
        int failed = 0;
        for (int i = 0; i < 600; ++i) {
            std::vector<uint8_t> m = s.packed;
            if (i % 2 == 0) {
                for (int k = 0, n = 1 + i % 5; k < n; ++k) m[rng() % m.size()] ^= uint8_t(1u << (rng() % 8));
            } else {
                const size_t at = rng() % m.size(), n = std::min<size_t>(1 + rng() % 32, m.size() - at);
                for (size_t k = 0; k < n; ++k) m[at + k] = uint8_t(rng());
            }
            failed += !UnpackGuarded(m, s.raw.size());
        }
        EXPECT_GT(failed, 0);  // corrupt sequences are noticed at least some of the time
    }
}

TEST(UnpackMutation, TruncatedInputAlwaysFails) {
    for (const Sample& s : Samples()) {
        for (size_t cut = 0; cut < s.packed.size(); cut += 1 + s.packed.size() / 97) {
            const std::vector<uint8_t> m(s.packed.begin(), s.packed.begin() + cut);
            EXPECT_FALSE(UnpackGuarded(m, s.raw.size())) << s.name << " cut at " << cut;
        }
        EXPECT_FALSE(UnpackGuarded(std::vector<uint8_t>(s.packed.begin(), s.packed.end() - 1), s.raw.size()));
    }
}

TEST(UnpackMutation, BadHeadersFail) {
    const Sample s = Samples()[0];
    const uint32_t len = uint32_t(s.raw.size()), packed = uint32_t(s.packed.size());
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
        size_t len;
    } cases[] = {
        {"magic", 0, 0x314b5657, len},
        {"raw length one more", 4, len + 1, len},
        {"raw length one less", 4, len - 1, len},
        {"packed length past the input", 8, packed + 1, len},
        {"packed length short", 8, packed - 1, len},
        {"packed length below the header", 8, morvak::kHeaderSize - 1, len},
        {"packed length at len", 8, len, len},
        {"stride past half of len", 12, (len / 2 + 4) & ~3u, len},
        {"stride not a multiple of 4", 12, 5762, len},
        {"asked for another length", 4, len, len + 3},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> m = s.packed;
        Put32(m, c.at, c.value);
        EXPECT_FALSE(UnpackGuarded(m, c.len)) << c.name;
    }
    // Nothing at all, and a header alone.
    EXPECT_FALSE(UnpackGuarded({}, len));
    EXPECT_FALSE(UnpackGuarded(std::vector<uint8_t>(s.packed.begin(), s.packed.begin() + morvak::kHeaderSize), len));
}

TEST(UnpackMutation, RandomBodiesBehindAValidHeader) {
    std::mt19937 rng(99);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t len = 1 + rng() % 5000;
        const uint32_t size = morvak::kHeaderSize + rng() % std::min<uint32_t>(len, 400);
        std::vector<uint8_t> m = morvak::test::RandomBytes(size, rng());
        std::memcpy(m.data(), morvak::format::kMagic, 4);
        Put32(m, 4, len);
        Put32(m, 8, size);
        Put32(m, 12, i % 3 == 0 ? 0 : 4 * (1 + rng() % 64));
        const bool ok = UnpackGuarded(m, len);
        EXPECT_TRUE(!ok || size < len);  // a packed length at or above len never unpacks
    }
}

TEST(UnpackMutation, RandomBytesFail) {
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> m = morvak::test::RandomBytes(1 + rng() % 3000, rng());
        m[0] = 'm';  // never the magic
        EXPECT_FALSE(UnpackGuarded(m, 1 + rng() % 20000));
    }
}
