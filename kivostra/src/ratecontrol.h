// Frame QP selection toward the target bit rate over one-second windows, with a per-frame cap, and
// the budget of the quality refresh (still macroblocks coded again finer). Integer arithmetic only,
// so that every platform makes the same choices.
#pragma once
#include <cstdint>
#include <vector>

namespace kv {

// What a macroblock's bits are estimated as: intra (IDR pictures), inter (changed content of P
// pictures), refresh (a still macroblock coded again from its own reconstruction).
enum class MbCost { Intra = 0, Inter = 1, Refresh = 2 };

class RateControl {
public:
    // mode: 0 constant QP, 1 every window at the target, 2 the target on average.
    void Configure(int64_t bitrate, int fps, int mode);
    // QP for the next frame with changedMbs macroblocks to code (all of them for an IDR picture),
    // minQp at least.
    int FrameQp(bool idr, int changedMbs, int minQp = kMinQp) const;
    // Largest size in bits the next frame may have (0: no cap).
    int64_t FrameCap() const;
    // QP to code a frame again with that came out at `bits` with `qp`: higher when over the cap,
    // lower (when allowLower, by at most 6) when far under the frame's target; -1 when it stands.
    // maxQp: the highest frame QP to go to (past 51 where macroblocks are coded finer than the
    // frame QP; they are clamped to 51).
    int RetryQp(int qp, int64_t bits, bool allowLower, int maxQp) const;
    // Bits the next frame may spend on refreshing still macroblocks beside its changed ones
    // (coded at qp): what is left of one frame's share. 0 in constant-QP mode.
    int64_t RefreshBudget(bool idr, int changedMbs, int qp) const;
    int64_t EstimateBits(MbCost kind, int mbs, int qp) const;
    // QP of the last frame that coded changed content.
    int LastQp() const { return m_lastQp; }
    // After each frame: its changed (or, IDR, all) macroblocks at qp, refreshed ones at refreshQp.
    void Update(bool idr, int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits);
    // After an attempt whose refresh is dropped (over the cap): learns what the refresh cost.
    void LearnRefresh(int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits);

    static constexpr int kMinQp = 4;   // a 4:2:0 picture at this QP is within a few hundredths of a
                                       // dB of its conversion's ceiling: below it bits buy nothing
    static constexpr int kMaxQp = 36;  // above this, small text loses legibility (passed only
                                       // where the window's bits would run out)
    static constexpr int kConstantQp = 26;

private:
    int64_t WindowRemaining() const;
    int64_t FrameTarget() const;
    void Learn(MbCost kind, int mbs, int qp, int64_t bits);
    int64_t ChangedShare(int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits) const;

    int64_t m_bitrate = 0;
    int m_fps = 1;
    int m_mode = 2;
    std::vector<int64_t> m_history;  // bits of the last fps - 1 frames, oldest first
    int64_t m_bitsPerMb[3] = {150, 100, 40};  // per MbCost at m_modelQp[]
    int m_modelQp[3] = {26, 26, 26};
    int m_lastQp = 26;
    bool m_measured[3] = {};
};

}  // namespace kv
