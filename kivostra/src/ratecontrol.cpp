#include "ratecontrol.h"

namespace kv {

namespace {
// 2^(d / 6) in 1/256 units for d >= 0.
int64_t Pow2Sixth(int d) {
    static const int kFrac[6] = {256, 287, 323, 362, 406, 456};
    if (d > 60) d = 60;
    return (static_cast<int64_t>(kFrac[d % 6]) << (d / 6));
}
}  // namespace

void RateControl::Configure(int64_t bitrate, int fps, int mode) {
    m_bitrate = bitrate;
    m_fps = fps;
    m_mode = mode;
    m_history.clear();
    m_interMeasured = false;
}

int64_t RateControl::EstimateBits(bool idr, int changedMbs, int qp) const {
    const int t = idr ? 0 : 1;
    const int d = m_modelQp[t] - qp;  // bits roughly double every 6 QP steps down
    int64_t perMb = d >= 0 ? (m_bitsPerMb[t] * Pow2Sixth(d)) >> 8 : (m_bitsPerMb[t] << 8) / Pow2Sixth(-d);
    return perMb * changedMbs;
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

int RateControl::FrameQp(bool idr, int changedMbs) const {
    if (m_mode == 0) return kConstantQp;
    if (changedMbs == 0) return m_lastQp;
    const int64_t target = FrameTarget();
    // Past kMaxQp only when even kMaxQp would overspend the window: then the rate wins.
    const int maxQp = EstimateBits(idr, changedMbs, kMaxQp) > WindowRemaining() ? 51 : kMaxQp;
    int qp = kMinQp;
    while (qp < maxQp && EstimateBits(idr, changedMbs, qp) > target) ++qp;
    return qp;
}

int RateControl::RetryQp(int qp, int64_t bits, bool allowLower) const {
    const int64_t cap = FrameCap();
    if (cap == 0) return -1;
    if (bits > cap) {
        if (qp >= 51) return -1;
        int next = qp + 2;
        while (next < 51 && ((bits << 8) / Pow2Sixth(next - qp)) > cap) ++next;
        return next > 51 ? 51 : next;
    }
    // Far below the target: spend the bits on quality, aiming at 70 % of the target.
    const int64_t target = FrameTarget();
    if (!allowLower || qp <= kMinQp || bits * 4 > target) return -1;
    int next = qp;
    while (next > kMinQp && ((bits * Pow2Sixth(qp - next + 1)) >> 8) * 10 <= target * 7) --next;
    return next < qp - 1 ? next : -1;
}

void RateControl::Update(bool idr, int changedMbs, int qp, int64_t bits) {
    if (changedMbs > 0) {
        const int t = idr ? 0 : 1;
        int64_t measured = bits / changedMbs;
        if (measured < 1) measured = 1;
        // Bring the old figure to this QP, then average with the new one.
        const int d = m_modelQp[t] - qp;
        int64_t old = d >= 0 ? (m_bitsPerMb[t] * Pow2Sixth(d)) >> 8 : (m_bitsPerMb[t] << 8) / Pow2Sixth(-d);
        m_bitsPerMb[t] = (old + 3 * measured + 2) / 4;
        if (m_bitsPerMb[t] < 1) m_bitsPerMb[t] = 1;
        m_modelQp[t] = qp;
        m_lastQp = qp;
        if (idr && !m_interMeasured) {  // until P pictures are measured, guess half the intra cost
            m_bitsPerMb[1] = m_bitsPerMb[0] / 2 + 1;
            m_modelQp[1] = qp;
        }
        m_interMeasured |= !idr;
    }
    m_history.push_back(bits);
    while (static_cast<int>(m_history.size()) > m_fps - 1 && !m_history.empty()) m_history.erase(m_history.begin());
}

}  // namespace kv
