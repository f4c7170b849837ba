// Frame QP selection toward the target bit rate over one-second windows, with a per-frame cap.
// Integer arithmetic only, so that every platform makes the same choices.
#pragma once
#include <cstdint>
#include <vector>

namespace kv {

class RateControl {
public:
    // mode: 0 constant QP, 1 every window at the target, 2 the target on average.
    void Configure(int64_t bitrate, int fps, int mode);
    // QP for the next frame with changedMbs macroblocks to code (all of them for an IDR picture).
    int FrameQp(bool idr, int changedMbs) const;
    // Largest size in bits the next frame may have (0: no cap).
    int64_t FrameCap() const;
    // QP to code a frame again with that came out at `bits` with `qp`: higher when over the cap,
    // lower (when allowLower) when far under the frame's target; -1 when it stands as it is.
    int RetryQp(int qp, int64_t bits, bool allowLower) const;
    void Update(bool idr, int changedMbs, int qp, int64_t bits);

    static constexpr int kMinQp = 16;  // below this, bits buy no visible sharpness
    static constexpr int kMaxQp = 36;  // above this, small text loses legibility (passed only
                                       // where the window's bits would run out)
    static constexpr int kConstantQp = 26;

private:
    int64_t EstimateBits(bool idr, int changedMbs, int qp) const;
    int64_t WindowRemaining() const;
    int64_t FrameTarget() const;

    int64_t m_bitrate = 0;
    int m_fps = 1;
    int m_mode = 2;
    std::vector<int64_t> m_history;  // bits of the last fps - 1 frames, oldest first
    int64_t m_bitsPerMb[2] = {150, 100};  // intra, inter at m_modelQp[]
    int m_modelQp[2] = {26, 26};
    int m_lastQp = 26;
    bool m_interMeasured = false;
};

}  // namespace kv
