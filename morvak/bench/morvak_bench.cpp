// Pack and unpack speed and ratio of the packer beside zlib and zstd at level 1, in one run, on
// generated 1920x1080 24-bit frames. Prints figures; asserts nothing about time.
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "morvak/pack.h"
#include "morvak/screen_frames.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Codec {
    const char* name;
    // Packs src into dst (room bytes); returns the packed size, 0 when it did not pack.
    std::function<size_t(const std::vector<uint8_t>& src, uint8_t* dst, size_t room)> pack;
    // Unpacks packed bytes into dst of the raw size; false on failure.
    std::function<bool(const uint8_t* src, size_t packed, std::vector<uint8_t>& dst)> unpack;
};

struct Figures {
    double packSeconds = 0, unpackSeconds = 0;
    size_t raw = 0, packed = 0;
    bool ok = true;
};

// Median time of enough repetitions of fn to fill about 0.3 s (at least 5).
double MedianSeconds(const std::function<void()>& fn) {
    std::vector<double> runs;
    const auto start = Clock::now();
    while (runs.size() < 5 || (Clock::now() - start < std::chrono::milliseconds(300) && runs.size() < 500)) {
        const auto t0 = Clock::now();
        fn();
        runs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
    return runs[runs.size() / 2];
}

Figures Measure(const Codec& codec, const std::vector<uint8_t>& frame) {
    Figures f;
    f.raw = frame.size();
    std::vector<uint8_t> packed(frame.size() + frame.size() / 8 + 1024 * 1024);
    std::vector<uint8_t> back(frame.size());
    size_t n = 0;
    f.packSeconds = MedianSeconds([&] { n = codec.pack(frame, packed.data(), packed.size()); });
    if (n == 0) {  // stored raw, as the spool writer would
        f.packed = frame.size();
        return f;
    }
    f.packed = n;
    packed.resize(n + 512);
    bool ok = true;
    f.unpackSeconds = MedianSeconds([&] { ok = codec.unpack(packed.data(), n, back) && ok; });
    f.ok = ok && back == frame;
    return f;
}

double MBps(size_t bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

}  // namespace

int main() {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    const std::vector<Codec> codecs = {
        {"morvak",
         [](const std::vector<uint8_t>& src, uint8_t* dst, size_t) -> size_t {
             uint32_t n = 0;
             return morvak::Pack(src.data(), uint32_t(src.size()), dst, &n) ? n : 0;
         },
         [](const uint8_t* src, size_t packed, std::vector<uint8_t>& dst) {
             return morvak::Unpack(src, packed, dst.data(), uint32_t(dst.size()));
         }},
        {"zstd -1",
         [cctx](const std::vector<uint8_t>& src, uint8_t* dst, size_t room) -> size_t {
             const size_t n = ZSTD_compressCCtx(cctx, dst, room, src.data(), src.size(), 1);
             return ZSTD_isError(n) ? 0 : n;
         },
         [dctx](const uint8_t* src, size_t packed, std::vector<uint8_t>& dst) {
             return ZSTD_decompressDCtx(dctx, dst.data(), dst.size(), src, packed) == dst.size();
         }},
        {"zlib -1",
         [](const std::vector<uint8_t>& src, uint8_t* dst, size_t room) -> size_t {
             uLongf n = room;
             return compress2(dst, &n, src.data(), src.size(), 1) == Z_OK ? n : 0;
         },
         [](const uint8_t* src, size_t packed, std::vector<uint8_t>& dst) {
             uLongf n = dst.size();
             return uncompress(dst.data(), &n, src, packed) == Z_OK && n == dst.size();
         }},
    };
    const morvak::FrameKind kinds[] = {morvak::FrameKind::FlatUi, morvak::FrameKind::Text, morvak::FrameKind::Photo,
                                       morvak::FrameKind::Scrolled};

    std::vector<Figures> totals(codecs.size());
    bool allOk = true;
    std::printf("%-14s %-8s %9s %11s %13s\n", "frame", "codec", "ratio", "pack MB/s", "unpack MB/s");
    for (morvak::FrameKind kind : kinds) {
        const morvak::ScreenFrame frame = morvak::MakeScreenFrame(kind, 1920, 1080, 7);
        for (size_t c = 0; c < codecs.size(); ++c) {
            const Figures f = Measure(codecs[c], frame.bytes);
            std::printf("%-14s %-8s %9.2f %11.0f %13.0f%s\n", morvak::FrameKindName(kind), codecs[c].name,
                        double(f.raw) / f.packed, MBps(f.raw, f.packSeconds), MBps(f.raw, f.unpackSeconds),
                        f.ok ? "" : "  ROUND TRIP FAILED");
            allOk = allOk && f.ok;
            Figures& t = totals[c];
            t.raw += f.raw, t.packed += f.packed, t.packSeconds += f.packSeconds, t.unpackSeconds += f.unpackSeconds;
        }
    }
    std::printf("\nall frames (sizes and times summed)\n");
    for (size_t c = 0; c < codecs.size(); ++c) {
        const Figures& t = totals[c];
        std::printf("%-14s %-8s %9.2f %11.0f %13.0f\n", "all", codecs[c].name, double(t.raw) / t.packed,
                    MBps(t.raw, t.packSeconds), MBps(t.raw, t.unpackSeconds));
    }
    const Figures &m = totals[0], &z = totals[1];
    const double speed = z.packSeconds / m.packSeconds;
    const double ratio = (double(m.raw) / m.packed) / (double(z.raw) / z.packed);
    std::printf("\ngoals (all frames):\n");
    std::printf("  pack speed morvak / zstd -1   %.2f  (goal >= 1.00)\n", speed);
    std::printf("  ratio morvak / zstd -1        %.2f  (goal >= 0.90)\n", ratio);
    std::printf("  unpack MB/s morvak            %.0f  (goal > 1000)\n", MBps(m.raw, m.unpackSeconds));
    ZSTD_freeCCtx(cctx);
    ZSTD_freeDCtx(dctx);
    return allOk ? 0 : 1;
}
