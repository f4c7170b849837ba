#include "ratecontrol.h"

#include <initializer_list>

namespace kv {

namespace {
// 2^(k / 16) in 1/256 units.
constexpr int64_t kPow16[16] = {256, 267, 279, 292, 304, 318, 332, 347, 362, 378, 395, 412, 431, 450, 470, 490};
// 2^(e / 16) in 1/256 units for e >= 0.
int64_t Pow2(int e) {
    if (e > 16 * 40) e = 16 * 40;
    return kPow16[e % 16] << (e / 16);
}
// log2(a / b) in 1/16 units, for a >= b > 0.
int Log2(int64_t a, int64_t b) {
    int e = 0;
    while (a >= 2 * b && e < 16 * 40) {
        b *= 2;
        e += 16;
    }
    int k = 15;
    while (k > 0 && a * 256 < b * kPow16[k]) --k;
    return e + k;
}
// Bits a macroblock loses per QP step coarser at high rates (at the default slope): about one bit
// per sample (384 of them) every 6 steps.
constexpr int64_t kHighRateBitsPerStep = 64;
// perMb bits at QP from, brought to QP to, with bits halving every slope / 16 QP steps. Going
// coarser from a high rate they fall no faster than kHighRateBitsPerStep a step (scaled by the
// slope): detailed content at low QPs, where every step takes about as many bits off.
int64_t AtQp(int64_t perMb, int from, int to, int slope) {
    const int d = from - to;
    if (d >= 0) return (perMb * Pow2(d * 256 / slope)) >> 8;
    const int64_t halved = (perMb << 8) / Pow2(-d * 256 / slope);
    const int64_t stepped = perMb + kHighRateBitsPerStep * RateControl::kDefaultSlope * d / slope;
    return halved > stepped ? halved : stepped;
}
}  // namespace

void RateControl::Configure(int64_t bitrate, int fps, int mode, int mbCount) {
    *this = RateControl{};
    m_bitrate = bitrate;
    m_fps = fps;
    m_mode = mode;
    m_mbCount = mbCount;
}

MbCost RateControl::Kind(bool idr, int changedMbs) const {
    if (idr) return MbCost::Intra;
    return changedMbs * 4 >= m_mbCount ? MbCost::Wide : MbCost::Inter;
}

int64_t RateControl::EstimateBits(MbCost kind, int mbs, int qp) const {
    const int t = static_cast<int>(kind);
    return AtQp(m_bitsPerMb[t], m_modelQp[t], qp, m_slope[t]) * mbs;
}

int64_t RateControl::Room() const { return m_bitrate - m_fill; }

int64_t RateControl::FrameCap() const {
    if (m_mode == 0) return 0;
    const int64_t perFrame = m_bitrate / m_fps;
    if (m_mode == 1) {
        int64_t r = Room();
        return r > perFrame / 2 ? r : perFrame / 2;
    }
    // The buffer's room beyond an eighth share for each frame still to come in the second (a
    // change right after a new picture still gets something), and at least half a second's bits:
    // a new page or a whole screen of new text comes in one picture as fine as the rate allows,
    // instead of coarse first and then again, refreshed (a cap of half a second made every page of
    // a pager and every new screen be paid for about twice).
    const int64_t r = Room() - (m_fps - 1) * perFrame / 8;
    const int64_t half = m_bitrate / 2 > perFrame ? m_bitrate / 2 : perFrame;
    return r > half ? r : half;
}

int64_t RateControl::FrameTarget(bool newPicture, bool continuing) const {
    // A frame's share, plus half of the room the buffer has beyond it (settling at one share per
    // frame under steady load). A new picture takes the whole cap: it stays on screen, so what it
    // lacks shows in every frame until refreshed, and the buffer drains a share a frame again for
    // the next one (a slide shown for less than a second finds its room back). A continuing wide
    // change counts the room beyond half a second instead: frame after frame of it settles with the
    // buffer half full, not nine tenths, so a stretch of it spends within half a second of its
    // target and a change that comes finds half a second of room.
    const int64_t perFrame = m_bitrate / m_fps;
    const int64_t cap = FrameCap();
    if (newPicture) return cap;
    const int64_t level = continuing ? m_bitrate / 2 : perFrame;
    int64_t target = perFrame + (Room() - level) / 2;
    if (target < perFrame / 4) target = perFrame / 4;
    return target > cap ? cap : target;
}

int RateControl::FrameQp(bool idr, int changedMbs, int minQp, bool newPicture, bool continuing) const {
    if (m_mode == 0) return kConstantQp;
    if (changedMbs == 0) return m_lastQp;
    const MbCost kind = Kind(idr, changedMbs);
    const int64_t target = FrameTarget(newPicture, continuing);
    // Past kMaxQp only when even kMaxQp would overflow the buffer: then the rate wins.
    const int maxQp = EstimateBits(kind, changedMbs, kMaxQp) > Room() ? 51 : kMaxQp;
    int qp = minQp > kMinQp ? minQp : kMinQp;
    while (qp < maxQp && EstimateBits(kind, changedMbs, qp) > target) ++qp;
    return qp;
}

int64_t RateControl::RefreshBudget(bool idr, int changedMbs, int qp) const {
    const int64_t perFrame = m_bitrate / m_fps;
    if (m_mode == 0 || idr || perFrame / m_mbCount < kRefreshBitsPerMb) return 0;
    // What the buffer drains in a frame beyond the changes' estimate, less a frame's share of what it
    // holds (a second's bits empty in about a second): still content is refreshed with every bit the
    // changes leave, and a buffer filled by a new picture still empties for the changes to come.
    const int64_t changes = changedMbs ? EstimateBits(Kind(false, changedMbs), changedMbs, qp) : 0;
    const int64_t left = perFrame - changes - m_fill / m_fps;
    return left > 0 ? left : 0;
}

int RateControl::RetryQp(bool idr, int changedMbs, int qp, int64_t bits, bool allowLower, int maxQp) const {
    const int64_t cap = FrameCap();
    if (cap == 0) return -1;
    const MbCost kind = Kind(idr, changedMbs);
    const int slope = m_slope[static_cast<int>(kind)];
    if (bits > cap) {
        if (qp >= maxQp) return -1;
        // Aimed at 7/8 of the cap: a second retry costs a whole analysis again.
        int next = qp + 2;
        while (next < maxQp && ((bits << 8) / Pow2((next - qp) * 256 / slope)) * 8 > cap * 7) ++next;
        return next > maxQp ? maxQp : next;
    }
    // Far below the target: spend the bits on quality, aiming at 70 % of the target, at most 6
    // steps down.
    const int64_t target = FrameTarget();
    if (!allowLower || qp <= kMinQp || bits * 4 > target) return -1;
    int next = qp;
    while (next > kMinQp && next > qp - 6 && ((bits * Pow2((qp - next + 1) * 256 / slope)) >> 8) * 10 <= target * 7) --next;
    return next < qp - 1 ? next : -1;
}

int RateControl::BracketQp(int overQp, int64_t overBits, int qp, int64_t bits) const {
    const int64_t cap = FrameCap(), target = FrameTarget();
    const int64_t aim = target < cap * 7 / 8 ? target : cap * 7 / 8;
    if (cap == 0 || bits * 2 > aim || overBits <= aim || qp - overQp < 2) return -1;
    const int fall = Log2(overBits, bits), need = Log2(overBits, aim);
    if (fall <= 0) return -1;
    const int next = overQp + ((qp - overQp) * need + fall - 1) / fall;
    return next < qp ? next : -1;
}

// Two measurements of a kind at QPs at least 2 apart give the slope (steps per halving) between
// them; it is averaged into the kind's slope. They are attempts at the same frame (sameFrame), or
// successive frames that changed more than a quarter (a video, a scrolled page: alike from frame
// to frame; small changes and refresh rounds are other content every time). Bits that did not
// fall with the coarser QP (other content) teach nothing.
void RateControl::LearnSlope(MbCost kind, int qp, int64_t perMb, bool sameFrame) {
    const int t = static_cast<int>(kind);
    if ((sameFrame || kind == MbCost::Wide) && m_lastPerMb[t] > 0 && (qp - m_lastQpOf[t] >= 2 || m_lastQpOf[t] - qp >= 2)) {
        const bool finer = qp < m_lastQpOf[t];
        const int64_t lo = finer ? perMb : m_lastPerMb[t], hi = finer ? m_lastPerMb[t] : perMb;
        const int dq = finer ? m_lastQpOf[t] - qp : qp - m_lastQpOf[t];
        if (lo > hi) {
            const int halvings = Log2(lo, hi);
            int s = halvings > 0 ? dq * 256 / halvings : kMaxSlope;
            s = s < kMinSlope ? kMinSlope : s > kMaxSlope ? kMaxSlope : s;
            m_slope[t] = (m_slope[t] + s + 1) / 2;
        }
    }
    m_lastPerMb[t] = perMb;
    m_lastQpOf[t] = qp;
}

void RateControl::LearnAttempt(bool idr, int changedMbs, int qp, int64_t bits, bool retry) {
    if (m_mode == 0 || changedMbs <= 0) return;
    LearnSlope(Kind(idr, changedMbs), qp, bits / changedMbs > 1 ? bits / changedMbs : 1, retry);
}

// Brings the model's old figure to this QP, then averages it with the measured one.
void RateControl::Learn(MbCost kind, int mbs, int qp, int64_t bits) {
    const int t = static_cast<int>(kind);
    int64_t measured = bits / mbs;
    if (measured < 1) measured = 1;
    LearnSlope(kind, qp, measured, false);
    const int64_t old = AtQp(m_bitsPerMb[t], m_modelQp[t], qp, m_slope[t]);
    m_bitsPerMb[t] = m_measured[t] ? (old + 3 * measured + 2) / 4 : measured;
    if (m_bitsPerMb[t] < 1) m_bitsPerMb[t] = 1;
    m_modelQp[t] = qp;
    m_measured[t] = true;
}

// The frame's bits shared between its changed and refreshed macroblocks as estimated; returns
// the changed ones' share.
int64_t RateControl::ChangedShare(int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits) const {
    const int64_t ec = changedMbs ? EstimateBits(Kind(false, changedMbs), changedMbs, qp) : 0;
    const int64_t er = refreshMbs ? EstimateBits(MbCost::Refresh, refreshMbs, refreshQp) : 0;
    return ec + er > 0 ? bits * ec / (ec + er) : 0;
}

int64_t RateControl::RefreshBits(int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits) const {
    return bits - ChangedShare(changedMbs, qp, refreshMbs, refreshQp, bits);
}

void RateControl::LearnRefresh(int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits) {
    if (refreshMbs > 0) Learn(MbCost::Refresh, refreshMbs, refreshQp, RefreshBits(changedMbs, qp, refreshMbs, refreshQp, bits));
}

void RateControl::Update(bool idr, int changedMbs, int qp, int refreshMbs, int refreshQp, int64_t bits) {
    if (idr && changedMbs > 0) {
        Learn(MbCost::Intra, changedMbs, qp, bits);
        // Until P pictures are measured, guess the intra cost: what comes out coarser than it
        // could is refreshed later.
        for (MbCost k : {MbCost::Inter, MbCost::Wide}) {
            const int t = static_cast<int>(k);
            if (m_measured[t]) continue;
            m_bitsPerMb[t] = m_bitsPerMb[0];
            m_modelQp[t] = qp;
        }
        m_lastQp = qp;
    } else if (changedMbs > 0 || refreshMbs > 0) {
        const int64_t bc = ChangedShare(changedMbs, qp, refreshMbs, refreshQp, bits);
        if (changedMbs) {
            Learn(Kind(false, changedMbs), changedMbs, qp, bc);
            m_lastQp = qp;
        }
        if (refreshMbs) Learn(MbCost::Refresh, refreshMbs, refreshQp, bits - bc);
    }
    Spent(bits);
}

void RateControl::Spent(int64_t bits) {
    m_fill += bits - m_bitrate / m_fps;
    if (m_fill < 0) m_fill = 0;
}

}  // namespace kv
