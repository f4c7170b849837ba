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

// Gives each packer the same shape, so that MeasureFrame can treat them alike. The zstd entries
// hold plain pointers to contexts made in main, so they must not be called after those are freed.
struct Codec {
    const char* name;
    // Packs src into dst (room bytes); returns the packed size, 0 when it did not pack.
    std::function<size_t(const std::vector<uint8_t>& src, uint8_t* dst, size_t room)> pack;
    // Unpacks packed bytes into dst of the raw size; false on failure.
    std::function<bool(const uint8_t* src, size_t packed, std::vector<uint8_t>& dst)> unpack;
};

// Holds one codec's result on one frame, and in main the running sums over the frames, for which
// the zero defaults are the start.
struct Figures {
    double packSeconds = 0, unpackSeconds = 0;
    size_t raw = 0, packed = 0;
    bool ok = true;
};

double Seconds(const std::function<void()>& fn) {
    const auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes a copy, since nth_element reorders it. The list must not be empty, as one element is read
// in any case. Nine times give the fifth smallest; an even count gives the upper of the two middle
// ones.
double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Every codec on one frame. The codecs take turns within each round, so that a change in the
// machine's load during the run weighs on all of them alike; times are medians over the rounds.
std::vector<Figures> MeasureFrame(const std::vector<Codec>& codecs, const std::vector<uint8_t>& frame) {
    const size_t n = codecs.size();
    std::vector<Figures> f(n);
    // The morvak entry ignores this room, but Pack writes fewer bytes than the frame has. A
    // 6,220,800-byte frame gets 8,046,976 bytes here, allocated before the clock runs.
    std::vector<std::vector<uint8_t>> packed(n, std::vector<uint8_t>(frame.size() + frame.size() / 8 + 1024 * 1024));
    std::vector<size_t> sizes(n);
    std::vector<std::vector<double>> packTimes(n), unpackTimes(n);
    std::vector<uint8_t> back(frame.size());
    const auto start = Clock::now();
    // Nine rounds at least, then more until two seconds or 200 rounds are reached. The time is
    // looked at only between rounds: rounds of 150 ms give 14, rounds of 500 ms still give 9.
    for (int round = 0; round < 9 || (round < 200 && Clock::now() - start < std::chrono::seconds(2)); ++round) {
        for (size_t c = 0; c < n; ++c) {
            packTimes[c].push_back(
                Seconds([&] { sizes[c] = codecs[c].pack(frame, packed[c].data(), packed[c].size()); }));
            if (sizes[c] == 0) continue;  // stored raw, as the spool writer would
            bool ok = false;
            unpackTimes[c].push_back(Seconds([&] { ok = codecs[c].unpack(packed[c].data(), sizes[c], back); }));
            // The comparison stays outside the timed call, and one bad round marks the codec for
            // the whole frame.
            f[c].ok = f[c].ok && ok && back == frame;
        }
    }
    for (size_t c = 0; c < n; ++c) {
        f[c].raw = frame.size();
        f[c].packed = sizes[c] != 0 ? sizes[c] : frame.size();
        f[c].packSeconds = Median(packTimes[c]);
        // Median needs at least one value; a codec that never packed has none and reports 0.
        f[c].unpackSeconds = unpackTimes[c].empty() ? 0 : Median(unpackTimes[c]);
    }
    return f;
}

// Megabytes are 10^6 bytes: 6,220,800 bytes in 0.01 s are 622 MB/s. A time of 0 gives 0 instead of
// a division by zero.
double MBps(size_t bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

}  // namespace

int main() {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    // The order matters: the goals below read entry 0 as morvak and entry 1 as zstd.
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
             // An error code comes back as a huge size that cannot equal the frame's, so one
             // comparison covers both failure and short output.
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
        const std::vector<Figures> figures = MeasureFrame(codecs, frame.bytes);
        for (size_t c = 0; c < codecs.size(); ++c) {
            const Figures& f = figures[c];
            std::printf("%-14s %-8s %9.2f %11.0f %13.0f%s\n", morvak::FrameKindName(kind), codecs[c].name,
                        double(f.raw) / f.packed, MBps(f.raw, f.packSeconds), MBps(f.raw, f.unpackSeconds),
                        f.ok ? "" : "  ROUND TRIP FAILED");
            allOk = allOk && f.ok;
            Figures& t = totals[c];
            // Summing times instead of averaging speeds lets slow frames weigh more: two 6 MB
            // frames at 600 and 200 MB/s count as 300, not 400.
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
    // Both codecs packed the same raw bytes, so the inverse ratio of their times is the ratio of
    // their speeds.
    const double speed = z.packSeconds / m.packSeconds;
    const double ratio = (double(m.raw) / m.packed) / (double(z.raw) / z.packed);
    std::printf("\ngoals (all frames):\n");
    std::printf("  pack speed morvak / zstd -1   %.2f  (goal >= 1.00)\n", speed);
    std::printf("  ratio morvak / zstd -1        %.2f  (goal >= 0.90)\n", ratio);
    std::printf("  unpack MB/s morvak            %.0f  (goal > 1000)\n", MBps(m.raw, m.unpackSeconds));
    ZSTD_freeCCtx(cctx);
    ZSTD_freeDCtx(dctx);
    // The exit code reflects round trips alone; missed goals are just printed.
    return allOk ? 0 : 1;
}
