// Frame QP selection toward the target bit rate within a buffer of one second of it (what a
// player that buffers a second takes in: bits come in at the target, each frame takes its own
// out), with a per-frame cap, and the budget of the quality refresh (still macroblocks coded again
// finer). Integer arithmetic only, so that every platform makes the same choices.
#pragma once
#include <cstdint>

namespace kv {

// What a macroblock's bits are estimated as: intra (IDR pictures), inter (changed content of P
// pictures where at most a quarter of the picture changed), refresh (a still macroblock coded again
// from its own reconstruction), wide (changed content of P pictures beyond a quarter of the
// picture: a new slide, a scrolled page, a video).
enum class MbCost { Intra = 0, Inter = 1, Refresh = 2, Wide = 3 };

class RateControl {
public:
    // mode: 0 constant QP, 1 every frame within the buffer, 2 the target on average; mbCount:
    // the picture's macroblocks.
    void Configure(int64_t bitrate, int fps, int mode, int mbCount);
    // The estimate a frame's changed macroblocks go by.
    MbCost Kind(bool idr, int changedMbs) const;
    // QP for the next frame with changedMbs macroblocks to code (all of them for an IDR picture),
    // minQp at least. newPicture: the first picture, or a wide change after narrow ones (a page,
    // a slide): it aims at the whole cap. continuing: a wide change after another (a video, a
    // scrolling page): a steady load, held to half the buffer.
    int FrameQp(bool idr, int changedMbs, int minQp = kMinQp, bool newPicture = false, bool continuing = false) const;
    // Largest size in bits the next frame may have (0: no cap).
    int64_t FrameCap() const;
    // QP to code a frame again with that came out at `bits` with `qp`: higher when over the cap,
    // lower (when allowLower, by at most 6) when far under the frame's target; -1 when it stands.
    // maxQp: the highest frame QP to go to (past 51 where macroblocks are coded finer than the
    // frame QP; they are clamped to 51).
    int RetryQp(bool idr, int changedMbs, int qp, int64_t bits, bool allowLower, int maxQp) const;
    // After an attempt at overQp over the cap and the next, at qp, far under the frame's target:
    // the QP between them at which the line through the two measurements (log of the bits against
    // QP) meets the target (at most 7/8 of the cap); -1 when there is none finer than qp.
    int BracketQp(int overQp, int64_t overBits, int qp, int64_t bits) const;
    // After an attempt that coded only the changed macroblocks (retry: not the frame's first): its
    // bits at qp teach the slope.
    void LearnAttempt(bool idr, int changedMbs, int qp, int64_t bits, bool retry);
    // Bits the next frame may spend on refreshing still macroblocks beside its changed ones
    // (coded at qp): what the buffer drains in a frame beyond their estimate, less a frame's share
    // of what it holds. 0 in constant-QP mode and below kRefreshBitsPerMb bits per macroblock.
    int64_t RefreshBudget(bool idr, int changedMbs, int qp) const;
    int64_t EstimateBits(MbCost kind, int mbs, int qp) const;
    // QP of the last frame that coded changed content.
    int LastQp() const { return m_lastQp; }
    // After each frame: its changed (or, IDR, all) macroblocks at qp, refreshed ones at refreshQp.
    void Update(bool idr, int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits);
    // Counts a frame's bits in the buffer without learning from them: a non-reference picture,
    // whose cost does not tell what the reference pictures cost.
    void Spent(int64_t bits);
    // The part of a frame's bits its refreshed macroblocks took, as the estimates share them.
    int64_t RefreshBits(int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits) const;
    // After an attempt whose refresh is dropped (over the cap or its budget): learns what the
    // refresh cost.
    void LearnRefresh(int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits);

    static constexpr int kMinQp = 4;   // a 4:2:0 picture at this QP is within a few hundredths of a
                                       // dB of its conversion's ceiling: below it bits buy nothing
    static constexpr int kMaxQp = 36;  // above this, small text loses legibility (passed only
                                       // where the buffer would overflow)
    static constexpr int kConstantQp = 26;
    // QP steps per halving of the bits, in 1/16 steps: 6 until measured, and the range measured
    // slopes are held in (where P pictures stop coding residuals, bits fall by half in one step).
    static constexpr int kDefaultSlope = 96, kMinSlope = 16, kMaxSlope = 192;
    // Bits per macroblock and frame from which still macroblocks are refreshed. Below, a refresh
    // buys less than the rate it takes (measured over the bench's corpora: a picture refreshed in
    // steps costs about twice what a finer first coding would, and the pages and pictures that
    // replace it find less room in the buffer).
    static constexpr int64_t kRefreshBitsPerMb = 32;

private:
    int64_t Room() const;
    int64_t FrameTarget(bool newPicture = false, bool continuing = false) const;
    void Learn(MbCost kind, int mbs, int qp, int64_t bits);
    void LearnSlope(MbCost kind, int qp, int64_t perMb, bool sameFrame);
    int64_t ChangedShare(int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits) const;

    int64_t m_bitrate = 0;
    int m_fps = 1;
    int m_mode = 2;
    int64_t m_fill = 0;  // bits in the buffer after the last frame, less what has drained since
    int m_mbCount = 1;
    int64_t m_bitsPerMb[4] = {150, 100, 40, 100};  // per MbCost at m_modelQp[]
    int m_modelQp[4] = {26, 26, 26, 26};
    int m_slope[4] = {kDefaultSlope, kDefaultSlope, kDefaultSlope, kDefaultSlope};
    int64_t m_lastPerMb[4] = {};  // the last measurement per MbCost (0: none), at m_lastQpOf[]
    int m_lastQpOf[4] = {};
    int m_lastQp = 26;
    bool m_measured[4] = {};
};

}  // namespace kv
