#include "ratecontrol.h"

namespace kv {

namespace {
// 2^(d / 6) in 1/256 units for d >= 0.
int64_t Pow2Sixth(int d) {
    static const int kFrac[6] = {256, 287, 323, 362, 406, 456};
    if (d > 60) d = 60;
    return (static_cast<int64_t>(kFrac[d % 6]) << (d / 6));
}
// Bits a macroblock loses per QP step coarser at high rates: about one bit per sample (384 of
// them) every 6 steps.
constexpr int64_t kHighRateBitsPerStep = 64;
// perMb bits at QP from, brought to QP to. Bits roughly double every 6 QP steps down; going
// coarser from a high rate they fall no faster than kHighRateBitsPerStep a step (detailed content
// at low QPs: every step takes about as many bits off).
int64_t AtQp(int64_t perMb, int from, int to) {
    const int d = from - to;
    if (d >= 0) return (perMb * Pow2Sixth(d)) >> 8;
    const int64_t halved = (perMb << 8) / Pow2Sixth(-d), stepped = perMb + kHighRateBitsPerStep * d;
    return halved > stepped ? halved : stepped;
}
}  // namespace

void RateControl::Configure(int64_t bitrate, int fps, int mode) {
    *this = RateControl{};
    m_bitrate = bitrate;
    m_fps = fps;
    m_mode = mode;
}

int64_t RateControl::EstimateBits(MbCost kind, int mbs, int qp) const {
    const int t = static_cast<int>(kind);
    return AtQp(m_bitsPerMb[t], m_modelQp[t], qp) * mbs;
}

int64_t RateControl::WindowRemaining() const {
    int64_t used = 0;
    for (int64_t b : m_history) used += b;
    return m_bitrate - used;
}

int64_t RateControl::FrameCap() const {
    if (m_mode == 0) return 0;
    const int64_t perFrame = m_bitrate / m_fps;
    if (m_mode == 1) {
        int64_t r = WindowRemaining();
        return r > perFrame / 2 ? r : perFrame / 2;
    }
    return m_bitrate / 2 > perFrame ? m_bitrate / 2 : perFrame;
}

int64_t RateControl::FrameTarget() const {
    // A frame's share, plus half of what the window has left beyond it (a leaky bucket that
    // settles at one share per frame under steady load).
    const int64_t perFrame = m_bitrate / m_fps;
    int64_t target = perFrame + (WindowRemaining() - perFrame) / 2;
    if (target < perFrame / 4) target = perFrame / 4;
    const int64_t cap = FrameCap();
    return target > cap ? cap : target;
}

int RateControl::FrameQp(bool idr, int changedMbs, int minQp) const {
    if (m_mode == 0) return kConstantQp;
    if (changedMbs == 0) return m_lastQp;
    const MbCost kind = idr ? MbCost::Intra : MbCost::Inter;
    const int64_t target = FrameTarget();
    // Past kMaxQp only when even kMaxQp would overspend the window: then the rate wins.
    const int maxQp = EstimateBits(kind, changedMbs, kMaxQp) > WindowRemaining() ? 51 : kMaxQp;
    int qp = minQp > kMinQp ? minQp : kMinQp;
    while (qp < maxQp && EstimateBits(kind, changedMbs, qp) > target) ++qp;
    return qp;
}

int64_t RateControl::RefreshBudget(bool idr, int changedMbs, int qp) const {
    if (m_mode == 0 || idr) return 0;
    // Only the frame's own share: what the window saved up stays for changes to come.
    const int64_t perFrame = m_bitrate / m_fps;
    const int64_t target = FrameTarget();
    const int64_t left = (target < perFrame ? target : perFrame) - EstimateBits(MbCost::Inter, changedMbs, qp);
    return left > 0 ? left : 0;
}

int RateControl::RetryQp(int qp, int64_t bits, bool allowLower, int maxQp) const {
    const int64_t cap = FrameCap();
    if (cap == 0) return -1;
    if (bits > cap) {
        if (qp >= maxQp) return -1;
        // Aimed at 7/8 of the cap: a second retry costs a whole analysis again. (Bits halving
        // every 6 steps: at high rates they fall slower, so this may take another retry, but
        // never goes far past the QP that fits.)
        int next = qp + 2;
        while (next < maxQp && ((bits << 8) / Pow2Sixth(next - qp)) * 8 > cap * 7) ++next;
        return next > maxQp ? maxQp : next;
    }
    // Far below the target: spend the bits on quality, aiming at 70 % of the target, at most 6
    // steps down (bits may grow much faster than the model has it at low QPs).
    const int64_t target = FrameTarget();
    if (!allowLower || qp <= kMinQp || bits * 4 > target) return -1;
    int next = qp;
    while (next > kMinQp && next > qp - 6 && ((bits * Pow2Sixth(qp - next + 1)) >> 8) * 10 <= target * 7) --next;
    return next < qp - 1 ? next : -1;
}

// Brings the model's old figure to this QP, then averages it with the measured one.
void RateControl::Learn(MbCost kind, int mbs, int qp, int64_t bits) {
    const int t = static_cast<int>(kind);
    int64_t measured = bits / mbs;
    if (measured < 1) measured = 1;
    const int64_t old = AtQp(m_bitsPerMb[t], m_modelQp[t], qp);
    m_bitsPerMb[t] = m_measured[t] ? (old + 3 * measured + 2) / 4 : measured;
    if (m_bitsPerMb[t] < 1) m_bitsPerMb[t] = 1;
    m_modelQp[t] = qp;
    m_measured[t] = true;
}

// The frame's bits shared between its changed and refreshed macroblocks as estimated; returns
// the changed ones' share.
int64_t RateControl::ChangedShare(int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits) const {
    const int64_t ec = changedMbs ? EstimateBits(MbCost::Inter, changedMbs, qp) : 0;
    const int64_t er = refreshMbs ? EstimateBits(MbCost::Refresh, refreshMbs, refreshQp) : 0;
    return ec + er > 0 ? bits * ec / (ec + er) : 0;
}

void RateControl::LearnRefresh(int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits) {
    if (refreshMbs > 0) Learn(MbCost::Refresh, refreshMbs, refreshQp, bits - ChangedShare(changedMbs, qp, refreshMbs, refreshQp, bits));
}

void RateControl::Update(bool idr, int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits) {
    if (idr && changedMbs > 0) {
        Learn(MbCost::Intra, changedMbs, qp, bits);
        if (!m_measured[1]) {  // until P pictures are measured, guess the intra cost: what
                               // comes out coarser than it could is refreshed later
            m_bitsPerMb[1] = m_bitsPerMb[0];
            m_modelQp[1] = qp;
        }
        m_lastQp = qp;
    } else if (changedMbs > 0 || refreshMbs > 0) {
        const int64_t bc = ChangedShare(changedMbs, qp, refreshMbs, refreshQp, bits);
        if (changedMbs) {
            Learn(MbCost::Inter, changedMbs, qp, bc);
            m_lastQp = qp;
        }
        if (refreshMbs) Learn(MbCost::Refresh, refreshMbs, refreshQp, bits - bc);
    }
    m_history.push_back(bits);
    while (static_cast<int>(m_history.size()) > m_fps - 1 && !m_history.empty()) m_history.erase(m_history.begin());
}

}  // namespace kv
