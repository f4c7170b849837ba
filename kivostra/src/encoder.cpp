#include "encoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "analyse.h"
#include "deblock.h"
#include "macroblock.h"
#include "me.h"

namespace kv {

namespace {
constexpr int kMaxRects = 1 << 16;
constexpr int kMaskQpOffset = -4;  // synthetic content (text, UI) is coded finer
// Chroma a few QP finer than luma: coloured text and UI keep their edges (and the RGB error falls
// more than the chroma bits cost).
constexpr int kChromaQpOffset = -4;
// The finest QP a synthetic macroblock (text, UI) is coded at is where the coding's own error stays
// under 1/50 of what the 4:2:0 subsampling already loses there (the decoded RGB picture then stays
// within a tenth of a dB of what the conversion allows): finer, its bits buy nothing the picture
// shows. Coloured text loses much there; natural content, whose colours are smooth, little, and
// finding it for every macroblock of a video would cost more than it saves. The coding's
// error is taken as Qstep^2 / 12 per sample (Qstep 0.625 * 2^(QP / 6)), luma seen in all of R, G
// and B and chroma kChromaQpOffset finer: 0.0786 * 2^(QP / 3) in RGB. With SubsamplingLoss's sum
// S over 768 samples at 16 times the squared error, the floor is the highest QP at which
// S >= 50 * 0.0786 * 16 * 768 * 2^(QP / 3) = kFloorBase * 2^(QP / 3); at most kMaxFloorQp.
// It is found when first needed: at coarser QPs it does not matter, and content coded coarse
// (a busy screen at a low rate) never pays for it.
constexpr int64_t kFloorBase = 48290;
constexpr int kMaxFloorQp = 24;
constexpr uint8_t kFloorUnknown = 0;
int FloorQp(int64_t loss) {
    constexpr int64_t kCubeRoot2[3] = {1024, 1290, 1625};  // 2^(k / 3) in 1/1024
    int q = RateControl::kMinQp;
    while (q < kMaxFloorQp && loss >= ((kFloorBase * kCubeRoot2[(q + 1) % 3]) << ((q + 1) / 3)) >> 10) ++q;
    return q;
}
// Values of m_changed: what the picture does with a macroblock.
enum MbCode : uint8_t {
    kKeep = 0,     // unchanged: the reference stays
    kChanged = 1,  // new content: analysed and coded
    kRefresh = 2,  // unchanged but coded coarser than the frame could afford: its residual coded again
};
// A still macroblock is refreshed when its reconstruction's QP is at least this much above the
// refresh QP; at most 1/kRefreshShare of the picture is refreshed per frame (bounded coding time).
constexpr int kRefreshGap = 6;
constexpr int kRefreshShare = 4;
constexpr int kChangeQpAbove = 1, kMovingQpBelow = 2, kRenewQpBelow = 3;
// Natural content that changes wide from frame to frame (a video) is coded as a reference picture
// followed by non-reference ones, kNonRefQpOffset coarser (kNonRefQpOffsetAmple where the budget
// leaves the picture at its QP floor), up to two seconds of them: none
// predicts from another, so their error does not add up, and the next reference picture predicts
// from the last reference (the changes of all since coded again). At most 60 in a row keeps every
// picture order count within reach of the last reference's (kLog2MaxPocLsb).
constexpr int kNonRefQpOffset = 7, kNonRefQpOffsetAmple = 5;
int NonRefRunLimit(int fps) { return std::min(60, std::max(1, fps * 2)); }
// Copies count macroblocks of row my from column mx on: one copy per sample row for the whole run.
void CopyMacroblocks(const Picture& from, Picture& to, int mx, int my, int count) {
    const size_t lumaBytes = static_cast<size_t>(count) * 16, chromaBytes = static_cast<size_t>(count) * 8;
    for (int j = 0; j < 16; ++j) std::memcpy(to.y.Row(my * 16 + j) + mx * 16, from.y.Row(my * 16 + j) + mx * 16, lumaBytes);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 8; ++j)
            std::memcpy(to.Chroma(c).Row(my * 8 + j) + mx * 8, from.Chroma(c).Row(my * 8 + j) + mx * 8, chromaBytes);
}
// Copies the macroblocks whose flag is set (flags: one per macroblock, raster order), each run of
// neighbours in a row at once.
void CopyFlagged(const Picture& from, Picture& to, const uint8_t* flags, int mbw, int mbh) {
    for (int my = 0; my < mbh; ++my) {
        const uint8_t* row = flags + static_cast<size_t>(my) * mbw;
        for (int mx = 0; mx < mbw;) {
            if (!row[mx]) {
                ++mx;
                continue;
            }
            int end = mx + 1;
            while (end < mbw && row[end]) ++end;
            CopyMacroblocks(from, to, mx, my, end - mx);
            mx = end;
        }
    }
}
// The non-zero bytes of a w x h block of mask rows stride apart. A whole macroblock row takes two
// 8-byte words: the top bit of each byte of ((v & 0x7F..) + 0x7F..) | v tells whether the byte is
// non-zero; those bits, moved to the bottom of their bytes, add up lane by lane (at most 16 per
// lane and 128 per word) and one multiply sums each word's lanes.
int CountMarked(const uint8_t* p, size_t stride, int w, int h) {
    int marked = 0;
    if (w != 16) {
        for (int y = 0; y < h; ++y, p += stride)
            for (int x = 0; x < w; ++x) marked += p[x] != 0;
        return marked;
    }
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kOnes = 0x0101010101010101ull;
    uint64_t left = 0, right = 0;
    for (int y = 0; y < h; ++y, p += stride) {
        uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        left += ((((a & kLow7) + kLow7) | a) >> 7) & kOnes;
        right += ((((b & kLow7) + kLow7) | b) >> 7) & kOnes;
    }
    return static_cast<int>(((left * kOnes) >> 56) + ((right * kOnes) >> 56));
}
}  // namespace

int Encoder::Configure(const EncoderConfig& cfg) {
    m_configured = false;
    if (cfg.codedWidth <= 0 || cfg.codedHeight <= 0 || cfg.codedWidth % 16 || cfg.codedHeight % 16 ||
        cfg.codedWidth > kMaxSide || cfg.codedHeight > kMaxSide ||
        (cfg.codedWidth / 16) * (cfg.codedHeight / 16) > kMaxMbs || cfg.keyInterval < 1 || cfg.fps < 1 ||
        cfg.fps > 1000 || cfg.rateMode < KV_RATE_CONSTANT_QP || cfg.rateMode > KV_RATE_AVERAGE ||
        (cfg.rateMode != KV_RATE_CONSTANT_QP && cfg.bitrate <= 0))
        return -1;
    m_cfg = cfg;
    m_mbw = cfg.codedWidth / 16;
    m_mbh = cfg.codedHeight / 16;
    try {
        m_src.Allocate(cfg.codedWidth, cfg.codedHeight);
        m_rec.Allocate(cfg.codedWidth, cfg.codedHeight);
        m_ref.Allocate(cfg.codedWidth, cfg.codedHeight);
        m_refPlanes.Allocate(cfg.codedWidth, cfg.codedHeight);
        const size_t n = static_cast<size_t>(m_mbw) * m_mbh;
        m_mbs.assign(n, MbInfo{});
        m_touched.assign(n, 0);
        m_changed.assign(n, 0);
        m_reach.assign(n, 0);
        m_pending.assign(n, 0);
        m_scrollArea.assign(n, 0);
        m_qpOffset.assign(n, 0);
        m_recQp.assign(n, 51);
        m_refreshQp.assign(n, 51);
        m_still.assign(n, 0);
        m_floorQp.assign(n, kFloorUnknown);
        m_canvas.assign(cfg.exactRects ? 0 : static_cast<size_t>(cfg.codedWidth) * 3 * cfg.codedHeight, 0);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    m_layout = StreamLayout{};
    m_layout.mbWidth = m_mbw;
    m_layout.mbHeight = m_mbh;
    m_layout.fps = cfg.fps;
    m_layout.cabac = cfg.cabac;
    m_layout.chromaQpOffset = kChromaQpOffset;
    m_rc.Configure(cfg.bitrate, cfg.fps, cfg.rateMode, m_mbw * m_mbh);
    m_started = false;
    m_frameNumber = 0;
    m_sinceIdr = 0;
    m_frameNum = 0;
    m_idrPicId = 0;
    m_refreshCursor = 0;
    m_nonRef = false;
    m_nonRefRun = 0;
    m_lastWideChange = false;
    m_violations = 0;
#ifndef NDEBUG
    m_verify = true;
#endif
    m_configured = true;
    return 0;
}

bool Encoder::ValidInput(const FrameInput& in) const {
    if (!in.canvas || !in.rects || in.width <= 0 || in.height <= 0 || in.rectCount < 0 || in.rectCount > kMaxRects)
        return false;
    if (in.width > kMaxSide || in.height > kMaxSide) return false;
    if (((in.width + 15) & ~15) != m_cfg.codedWidth || ((in.height + 15) & ~15) != m_cfg.codedHeight) return false;
    if (m_started && (in.width != m_realWidth || in.height != m_realHeight)) return false;
    return true;
}

void Encoder::MarkTouched(const FrameInput& in, bool all) {
    std::fill(m_touched.begin(), m_touched.end(), static_cast<uint8_t>(all));
    if (all) return;
    for (int i = 0; i < in.rectCount; ++i) {
        const KvRect& r = in.rects[i];
        const int l = std::max(0, r.left), t = std::max(0, r.top);
        const int rr = std::min(in.width, r.right), b = std::min(in.height, r.bottom);
        if (l >= rr || t >= b) continue;  // empty, or the all-zero "nothing changed" rectangle
        for (int my = t / 16; my <= (b - 1) / 16; ++my)
            std::memset(&m_touched[static_cast<size_t>(my) * m_mbw + l / 16], 1, static_cast<size_t>((rr - 1) / 16 - l / 16 + 1));
    }
}

// Compares (store: copies) the canvas pixels of a macroblock with (to) m_canvas, which holds those
// its source was last converted from. A whole macroblock's rows (48 bytes) are compared as 8-byte
// words whose differences collect in one word, tested once: without rectangles every macroblock
// of every frame is compared, and a call per row would cost more than the comparison.
bool Encoder::CanvasBlock(const Canvas& c, int mx, int my, bool store) {
    const int x0 = mx * 16, bytes = (std::min(c.width, x0 + 16) - x0) * 3;
    const int y1 = std::min(c.height, my * 16 + 16);
    uint64_t differ = 0;
    for (int y = my * 16; y < y1; ++y) {
        uint8_t* kept = &m_canvas[(static_cast<size_t>(y) * m_cfg.codedWidth + x0) * 3];
        const uint8_t* now = c.TopDownRow(y) + x0 * 3;
        if (store) {
            std::memcpy(kept, now, static_cast<size_t>(bytes));
        } else if (bytes == 48) {
            for (int k = 0; k < 48; k += 8) {
                uint64_t a, b;
                std::memcpy(&a, kept + k, 8);
                std::memcpy(&b, now + k, 8);
                differ |= a ^ b;
            }
        } else if (std::memcmp(kept, now, static_cast<size_t>(bytes)) != 0) {
            return false;
        }
    }
    return differ == 0;
}

// Whether the canvas rows of macroblock row my all equal those m_canvas keeps: whole rows at once,
// for the rows of a mostly still screen where nothing changed.
bool Encoder::CanvasRowsKept(const Canvas& c, int my) const {
    const size_t bytes = static_cast<size_t>(c.width) * 3;
    for (int y = my * 16; y < std::min(c.height, my * 16 + 16); ++y)
        if (std::memcmp(&m_canvas[static_cast<size_t>(y) * m_cfg.codedWidth * 3], c.TopDownRow(y), bytes) != 0) return false;
    return true;
}

void Encoder::ConvertTouched(const Canvas& c) {
    m_changedCount = 0;
    // Without exact rectangles every macroblock is looked at: comparing its pixels with those it
    // was converted from costs far less than converting it again, and a row of macroblocks whose
    // pixel rows all stand is passed over whole.
    const bool compare = !m_canvas.empty();
    uint8_t y[256], u[64], v[64];
    for (int my = 0; my < m_mbh; ++my) {
        const bool rowKept = compare && m_started && CanvasRowsKept(c, my);
        for (int mx = 0; mx < m_mbw; ++mx) {
            const size_t idx = static_cast<size_t>(my) * m_mbw + mx;
            m_changed[idx] = kKeep;
            if (!m_touched[idx] && !m_verify) continue;
            if (compare && m_started && (rowKept || CanvasBlock(c, mx, my, false))) continue;
            ConvertMacroblock(c, mx, my, y, u, v);
            uint8_t* sy = m_src.y.Row(my * 16) + mx * 16;
            uint8_t* su = m_src.u.Row(my * 8) + mx * 8;
            uint8_t* sv = m_src.v.Row(my * 8) + mx * 8;
            bool same = m_started;
            for (int j = 0; j < 16 && same; ++j) same = std::memcmp(sy + j * m_src.y.width, y + j * 16, 16) == 0;
            for (int j = 0; j < 8 && same; ++j)
                same = std::memcmp(su + j * m_src.u.width, u + j * 8, 8) == 0 &&
                       std::memcmp(sv + j * m_src.v.width, v + j * 8, 8) == 0;
            if (same) continue;
            if (!m_touched[idx]) {  // changed outside every rectangle: the caller's rectangles were wrong
                ++m_violations;
                continue;
            }
            for (int j = 0; j < 16; ++j) std::memcpy(sy + j * m_src.y.width, y + j * 16, 16);
            for (int j = 0; j < 8; ++j) {
                std::memcpy(su + j * m_src.u.width, u + j * 8, 8);
                std::memcpy(sv + j * m_src.v.width, v + j * 8, 8);
            }
            if (compare) CanvasBlock(c, mx, my, true);
            m_floorQp[idx] = kFloorUnknown;
            m_changed[idx] = kChanged;
            ++m_changedCount;
        }
    }
}

// Macroblocks at least a quarter marked synthetic get kMaskQpOffset. Only those the frame's
// rectangles touch (first: every one) are looked at: elsewhere the mask plane did not change.
// Without rectangles, those whose source changed: the mask is made from the canvas pixels, which
// elsewhere stand as they were.
void Encoder::UpdateMaskOffsets(const FrameInput& in, bool first) {
    for (int my = 0; my < m_mbh; ++my)
        for (int mx = 0; mx < m_mbw; ++mx) {
            const size_t idx = static_cast<size_t>(my) * m_mbw + mx;
            if (!first && !(m_cfg.exactRects ? m_touched[idx] : m_changed[idx] == kChanged)) continue;
            m_qpOffset[idx] = 0;
            if (!in.mask) continue;
            const int x0 = mx * 16, x1 = std::min(in.width, x0 + 16);
            const int y0 = my * 16, y1 = std::min(in.height, y0 + 16);
            const uint8_t* bottom = in.mask + static_cast<size_t>(in.height - y1) * in.width + x0;
            const int marked = CountMarked(bottom, in.width, x1 - x0, y1 - y0);
            if (marked * 4 >= (x1 - x0) * (y1 - y0)) m_qpOffset[idx] = kMaskQpOffset;
        }
}

// Where the scroll is looked for. A page or a terminal that scrolls is text and UI, which the
// mask marks synthetic; natural content changing beside it (a video, a panning photo) moves on its
// own and would hide the shift. So with both changed, the changed synthetic macroblocks; else
// every changed one.
const uint8_t* Encoder::ScrollArea(int natural) {
    if (natural == 0) return m_changed.data();
    int synthetic = 0;
    for (size_t i = 0; i < m_changed.size(); ++i) {
        m_scrollArea[i] = m_changed[i] == kChanged && m_qpOffset[i] < 0 ? 1 : 0;
        synthetic += m_scrollArea[i];
    }
    return synthetic ? m_scrollArea.data() : m_changed.data();
}

int Encoder::Floor(size_t idx) {
    if (m_floorQp[idx] == kFloorUnknown) {
        const int mx = static_cast<int>(idx) % m_mbw, my = static_cast<int>(idx) / m_mbw;
        m_floorQp[idx] = static_cast<uint8_t>(FloorQp(SubsamplingLoss(*m_frameCanvas, mx, my)));
    }
    return m_floorQp[idx];
}

int Encoder::MbQp(size_t idx, int qp) {
    const int q = qp + m_qpOffset[idx];
    if (q >= kMaxFloorQp || m_qpOffset[idx] == 0) return std::min(51, std::max(RateControl::kMinQp, q));
    return std::max(q, Floor(idx));
}

// The QP a still macroblock would be refreshed at with refresh QP rq: macroblocks still for less
// than a second come no finer than the last changed content (changeQp), as they may well be
// replaced soon.
int Encoder::RefreshTarget(size_t idx, int rq, int changeQp) {
    return MbQp(idx, m_still[idx] < m_cfg.fps ? std::max(rq, changeQp) : rq);
}

// Chooses the still macroblocks to refresh within budget bits among the candidates (reconstruction
// at least kRefreshGap coarser than their refresh target, at most 1/kRefreshShare of the picture,
// the coarsest first, ties in raster order from the cursor). Marks them kRefresh with their QP in
// m_refreshQp; returns their count.
int Encoder::PlanRefresh(int64_t budget, int changeQp, int& refreshQp) {
    if (budget <= 0) return 0;
    const int mbCount = m_mbw * m_mbh;
    const int most = std::max(1, mbCount / kRefreshShare);
    // A still macroblock is a candidate for every refresh QP up to the highest at which its
    // target stays kRefreshGap below its reconstruction's QP: atOrAbove[rq] counts those whose
    // highest is at least rq.
    int atOrAbove[53] = {};
    for (int i = 0; i < mbCount; ++i) {
        const int finest = m_recQp[i] - kRefreshGap;  // the finest QP a refresh may bring it to
        const int limit = finest - m_qpOffset[i];      // the same before the offset
        if (m_changed[i] != kKeep || finest < RateControl::kMinQp) continue;
        if (m_still[i] < m_cfg.fps && changeQp > limit) continue;
        if (MbQp(i, limit) > finest) continue;  // its QP floor stands in the way
        if (limit >= RateControl::kMinQp) ++atOrAbove[std::min(51, limit)];
    }
    for (int q = 50; q >= 0; --q) atOrAbove[q] += atOrAbove[q + 1];
    auto candidates = [&](int rq) { return std::min(atOrAbove[rq], most); };
    // The finest refresh QP at which the budget pays for the candidates of the next coarser one
    // (the count and the bits both fall as rq rises: found by bisection), then as many of its own
    // candidates as the budget pays for: every bit is spent, the coarsest macroblocks first.
    auto fits = [&](int rq) { return m_rc.EstimateBits(MbCost::Refresh, candidates(rq + 1), rq) <= budget; };
    int lo = RateControl::kMinQp, hi = 51;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (fits(mid)) hi = mid;
        else lo = mid + 1;
    }
    const int rq = lo;
    const int64_t perMb = std::max<int64_t>(1, m_rc.EstimateBits(MbCost::Refresh, 1, rq));
    const int n = static_cast<int>(std::min<int64_t>(candidates(rq), budget / perMb));
    if (n == 0) return 0;
    // Candidates by how much coarser they are than their target: the coarsest whole, the last
    // step in part.
    int count[52] = {};
    for (int i = 0; i < mbCount; ++i) {
        if (m_changed[i] != kKeep) continue;
        const int t = RefreshTarget(i, rq, changeQp);
        m_refreshQp[i] = static_cast<uint8_t>(t);
        if (m_recQp[i] >= t + kRefreshGap) ++count[m_recQp[i] - t];
    }
    int cut = 51, taken = 0;
    while (cut > 0 && taken + count[cut] < n) taken += count[cut--];  // n never exceeds the count
    int partial = n - taken;
    for (int j = 0; j < mbCount; ++j) {
        const int i = (m_refreshCursor + j) % mbCount;
        if (m_changed[i] != kKeep || m_recQp[i] < m_refreshQp[i] + kRefreshGap) continue;
        const int excess = m_recQp[i] - m_refreshQp[i];
        if (excess > cut || (excess == cut && partial > 0)) {
            m_changed[i] = kRefresh;
            if (excess == cut && --partial == 0) m_refreshCursor = (i + 1) % mbCount;
        }
    }
    refreshQp = rq;
    return n;
}

// The refreshed macroblocks become unchanged again; the attempt that coded them left its samples
// in m_rec, where the reference's must stand (neighbours predict and filter from them).
void Encoder::DropRefresh() {
    for (int i = 0; i < m_mbw * m_mbh; ++i) {
        if (m_changed[i] != kRefresh) continue;
        m_changed[i] = kKeep;
        CopyMacroblocks(m_ref, m_rec, i % m_mbw, i / m_mbw, 1);
    }
}

// m_rec equals m_ref outside the macroblocks coded in the current picture (unchanged ones are not
// written): only what the picture and its deblocking altered goes to the reference.
void Encoder::UpdateReference() {
    DeblockReach(m_changed.data(), m_mbw, m_mbh, m_reach.data());
    CopyFlagged(m_rec, m_ref, m_reach.data(), m_mbw, m_mbh);
    m_refPlanes.Invalidate(m_reach.data());
}

int64_t Encoder::EncodePicture(bool idr, int qp, const Mv global[2], int& qpSum) {
    SliceHeader h;
    h.idr = idr;
    h.frameNum = m_frameNum;
    h.idrPicId = m_idrPicId;
    h.qp = std::min(qp, 51);
    h.reference = !m_nonRef;
    h.poc = 2 * m_sinceIdr;
    // No picture predicts from a non-reference one: the filter would buy only its own looks, and on
    // the natural content such pictures hold it costs more PSNR than it gains.
    h.deblock = !m_nonRef;
    SliceWriter& sw = m_sliceWriter;  // its buffers kept from the last picture
    sw.Start(m_layout, h);
    SliceContext ctx;
    ctx.src = &m_src;
    ctx.rec = &m_rec;
    ctx.ref = &m_ref;
    ctx.refPlanes = &m_refPlanes;
    ctx.mbs = m_mbs.data();
    ctx.mbw = m_mbw;
    ctx.mbh = m_mbh;
    ctx.global[0] = global[0];
    ctx.global[1] = global[1];
    ctx.chromaQpOffset = m_layout.chromaQpOffset;
    ctx.maskQpOffset = m_qpOffset.data();
    qpSum = 0;
    for (int my = 0; my < m_mbh; ++my)
        for (int mx = 0; mx < m_mbw; ++mx) {
            const size_t idx = static_cast<size_t>(my) * m_mbw + mx;
            MbInfo info;
            MbResidual r;
            MbSyntax syn;
            // Synthetic content (text) in a non-reference picture keeps the QP it would have in a
            // reference one: it is read in every picture. Unchanged macroblocks code no residual:
            // their QP is never sent.
            int mqp = qp;
            if (m_changed[idx] == kRefresh) mqp = m_refreshQp[idx];
            else if (m_changed[idx] == kChanged) mqp = MbQp(idx, m_nonRef && m_qpOffset[idx] < 0 ? qp - kNonRefQpOffset : qp);
            if (idr) AnalyseIntra(ctx, mx, my, mqp, info, r, syn);
            else if (m_changed[idx] == kKeep) CodeUnchanged(ctx, mx, my, mqp, info, r, syn);
            else if (m_changed[idx] == kRefresh) CodeRefresh(ctx, mx, my, mqp, info, r, syn);
            else AnalyseInter(ctx, mx, my, mqp, info, r, syn);
            sw.Write(ctx, mx, my, info, syn, r);
            m_mbs[idx] = info;
            qpSum += info.qp;
        }
    // The slice's unit as it goes out: start code, header and emulation prevention included.
    m_unit.clear();
    AppendNal(m_unit, 2, 1, sw.Finish());
    return static_cast<int64_t>(m_unit.size()) * 8;
}

// The parameter set units an IDR picture carries, as NAL unit type and RBSP: the sequence's and
// the one its coded slices refer to. With CABAC, all-skip slices refer to a second, CAVLC picture
// parameter set; it goes out with the first of them after each IDR picture, so that an IDR picture
// keeps exactly two parameter set units before its slice.
std::vector<std::pair<int, std::vector<uint8_t>>> Encoder::ParameterSets() const {
    return {{7, SpsRbsp(m_layout)}, {8, PpsRbsp(m_layout)}};
}

int64_t Encoder::ParameterSetBytes() const {
    std::vector<uint8_t> units;
    for (const auto& s : ParameterSets()) AppendNal(units, 3, s.first, s.second);
    return static_cast<int64_t>(units.size());
}

void Encoder::EmitFrame(bool idr, bool skipPps, const std::vector<uint8_t>& slice, FrameOutput& out) {
    out.data.clear();
    out.unitLengths.clear();
    auto add = [&](int refIdc, int type, const std::vector<uint8_t>& rbsp) {
        const size_t before = out.data.size();
        AppendNal(out.data, refIdc, type, rbsp);
        out.unitLengths.push_back(static_cast<uint32_t>(out.data.size() - before));
    };
    if (idr)
        for (const auto& s : ParameterSets()) add(3, s.first, s.second);
    if (skipPps) add(3, 8, PpsRbsp(SkipLayout(m_layout)));
    add(idr ? 3 : m_nonRef ? 0 : 2, idr ? 5 : 1, slice);
    out.sliceUnits = 1;
    out.parameterSets = idr;
    out.reference = !m_nonRef;
    out.frameType = idr ? KV_FRAME_IDR : KV_FRAME_P;
}

int Encoder::Encode(const FrameInput& in, FrameOutput& out) {
    if (!m_configured || !ValidInput(in)) return -1;
    const bool first = !m_started;
    if (first) {
        m_realWidth = in.width;
        m_realHeight = in.height;
        m_layout.cropRight = m_cfg.codedWidth - ((in.width + 1) & ~1);
        m_layout.cropBottom = m_cfg.codedHeight - ((in.height + 1) & ~1);
    }
    const int stride = ((in.width * 24 + 31) / 32) * 4;
    const Canvas canvas{in.canvas, stride, in.width, in.height};
    m_frameCanvas = &canvas;
    MarkTouched(in, first || !m_cfg.exactRects);
    ConvertTouched(canvas);
    m_started = true;
    if (first) {  // nothing to compare with: everything is new
        std::fill(m_changed.begin(), m_changed.end(), static_cast<uint8_t>(kChanged));
        m_changedCount = m_mbw * m_mbh;
    }
    const bool idr = m_sinceIdr == 0;
    if (idr) m_frameNum = 0;
    const int mbCount = m_mbw * m_mbh;
    UpdateMaskOffsets(in, first);
    // What changed since the last frame decides the picture's kind. Natural: what the mask leaves
    // unmarked (without a mask nothing is known to be natural).
    const int fresh = idr ? mbCount : m_changedCount;
    int natural = 0;
    if (in.mask)
        for (int i = 0; i < mbCount; ++i) natural += m_changed[i] == kChanged && m_qpOffset[i] == 0;
    if (m_nonRefRun > 0) {
        // The last picture is not in the reference: its samples leave m_rec, its changes are coded
        // again. It was not filtered, so only its coded macroblocks differ from the reference.
        CopyFlagged(m_ref, m_rec, m_pending.data(), m_mbw, m_mbh);
        for (int i = 0; i < mbCount; ++i) {
            if (m_pending[i] && m_changed[i] == kKeep) {
                m_changed[i] = kChanged;
                ++m_changedCount;
            }
        }
    }
    const int rcMbs = idr ? mbCount : m_changedCount;
    if (idr) std::fill(m_changed.begin(), m_changed.end(), static_cast<uint8_t>(kChanged));

    // How fine the picture stands: a macroblock at its QP floor counts as finished, at the finest QP.
    int recQpSum = 0, stillQpSum = 0, still = 0;
    for (int i = 0; i < mbCount; ++i) {
        const bool floored = m_floorQp[i] != kFloorUnknown && m_recQp[i] <= m_floorQp[i];
        const int stands = floored ? RateControl::kMinQp : m_recQp[i];
        recQpSum += stands;
        if (m_changed[i] == kKeep) {
            stillQpSum += stands;
            ++still;
        }
    }
    const bool wide = !idr && m_rc.Kind(false, fresh) == MbCost::Wide;
    // Moving natural content: at least three quarters of what changed. Where more of the change is
    // synthetic (a page scrolled beside a panning photograph), every non-reference picture would
    // code all of the page's change since the last reference again, at the text's QP: reference
    // pictures, each predicting from the one before, cost far less.
    const bool moving = wide && natural > 0 && natural * 4 >= fresh * 3;
    m_nonRef = moving && m_lastWideChange && m_nonRefRun < NonRefRunLimit(m_cfg.fps);
    m_nonRefRun = m_nonRef ? m_nonRefRun + 1 : 0;
    // A new page or slide (not the start of a video: its run predicts from the pictures to come).
    const bool newPicture = idr || (wide && !moving && !m_lastWideChange);
    // A wide change after another (a video, a page scrolling): a steady load.
    const bool continuing = wide && m_lastWideChange;
    m_lastWideChange = wide;
    // Changed content comes no finer than the still picture around it stands, plus kChangeQpAbove:
    // what changes may well change again, and what stays is refreshed. Moving natural content,
    // which the next pictures predict from, comes up to kMovingQpBelow finer. Where less than a
    // quarter stands still, the changes come at most kRenewQpBelow finer than the picture was.
    const int minQp = idr ? RateControl::kMinQp
                      : still * 4 < mbCount ? recQpSum / mbCount - kRenewQpBelow
                      : moving ? stillQpSum / still - kMovingQpBelow
                               : stillQpSum / still + kChangeQpAbove;
    int qp = m_rc.FrameQp(idr, rcMbs, minQp, newPicture, continuing), qpSum = 0, refreshQp = qp;
    if (m_nonRef) qp = std::min(51, qp + (qp > minQp ? kNonRefQpOffset : kNonRefQpOffsetAmple));
    Mv global[2];
    if (!idr && m_changedCount > 0) {
        global[0] = EstimateScroll(m_src.y, m_ref.y, ScrollArea(natural), m_mbw, m_mbh);
        global[1] = EstimateDrag(m_src.y, m_ref.y, m_changed.data(), m_mbw, m_mbh, global[0]);
    }
    for (int i = 0; i < mbCount; ++i)
        m_still[i] = m_changed[i] == kChanged ? 0 : static_cast<uint8_t>(std::min(255, m_still[i] + 1));
    const int64_t refreshBudget = m_nonRef ? 0 : m_rc.RefreshBudget(idr, rcMbs, qp);
    int refreshed = PlanRefresh(refreshBudget, m_rc.LastQp(), refreshQp);
    // What the frame's other units cost: the cap holds for the whole frame.
    const int64_t overhead = idr ? 8 * ParameterSetBytes() : 0;
    int64_t bits;
    bool skipPps = false;
    if (idr) m_skipPpsSent = false;
    if (!idr && m_changedCount == 0 && refreshed == 0) {
        skipPps = m_layout.cabac && !m_skipPpsSent;
        m_skipPpsSent = true;
        // Nothing to code: every macroblock is P_Skip (one mb_skip_run) and the reference stays as it is.
        SliceHeader h;
        h.frameNum = m_frameNum;
        h.qp = std::min(qp, 51);
        h.poc = 2 * m_sinceIdr;
        m_sliceWriter.Start(SkipLayout(m_layout), h);
        for (int i = 0; i < mbCount; ++i) m_sliceWriter.WriteSkip(i % m_mbw, i / m_mbw);
        bits = static_cast<int64_t>(m_sliceWriter.Finish().size()) * 8;
        qpSum = std::min(qp, 51) * mbCount;
    } else {
        bits = EncodePicture(idr, qp, global, qpSum) + overhead;
        const bool masked = std::any_of(m_qpOffset.begin(), m_qpOffset.end(), [](int8_t o) { return o < 0; });
        const int maxQp = masked ? 51 - kMaskQpOffset : 51;
        // Over the cap the refresh goes first; then the QP rises until under the cap (or at 51).
        // An IDR picture far under the target (its first guess knows least), once lower; in P
        // pictures what came out coarse is refreshed later instead.
        bool replanned = false;
        int overQp = -1;  // the last attempt's QP when it came out over the cap
        int64_t overBits = 0;
        for (int attempt = 0; attempt < 8; ++attempt) {
            // A refresh that took more than twice its budget is planned once more with the cost it
            // showed: its estimate comes from the macroblocks refreshed before (often flat ones,
            // nearly free), and what it overspends is missing when the next change comes. Still
            // over twice its budget (text or grain beside what it learnt from), or over the cap,
            // it is dropped; the next frame plans it with what it cost.
            const bool overBudget =
                refreshed && m_rc.RefreshBits(rcMbs, qp, refreshed, refreshQp, bits) > 2 * refreshBudget;
            if (overBudget && !replanned) {
                m_rc.LearnRefresh(rcMbs, qp, refreshed, refreshQp, bits);
                DropRefresh();
                replanned = true;
                refreshed = PlanRefresh(refreshBudget, m_rc.LastQp(), refreshQp);
                bits = EncodePicture(idr, qp, global, qpSum) + overhead;
                continue;
            }
            if (overBudget || (refreshed && bits > m_rc.FrameCap())) {
                m_rc.LearnRefresh(rcMbs, qp, refreshed, refreshQp, bits);
                DropRefresh();
                refreshed = 0;
                bits = EncodePicture(idr, qp, global, qpSum) + overhead;
                continue;
            }
            if (!refreshed && !m_nonRef) m_rc.LearnAttempt(idr, rcMbs, qp, bits, attempt > 0);
            // Over the cap at QP 51 the masked macroblocks go to 51 as well (if there are any:
            // above 51 nothing else changes).
            int retry = m_rc.RetryQp(idr, rcMbs, qp, bits, idr && attempt == 0, maxQp);
            // A step up from over the cap that fell far under the target (a new picture unlike
            // the last one, whose estimate was far off): the QP between the two.
            if (retry < 0 && overQp >= 0) retry = m_rc.BracketQp(overQp, overBits, qp, bits);
            overQp = bits > m_rc.FrameCap() ? qp : -1;
            overBits = bits;
            if (retry < 0) break;
            qp = retry;
            bits = EncodePicture(idr, qp, global, qpSum) + overhead;
        }
        if (!m_nonRef) DeblockPicture(m_rec, m_mbs, m_mbw, m_mbh, m_changed.data(), m_layout.chromaQpOffset);
        if (m_nonRef) {
            for (int i = 0; i < mbCount; ++i) m_pending[i] = m_changed[i] != kKeep;
        } else {
            UpdateReference();
            for (int i = 0; i < mbCount; ++i)
                if (m_changed[i] != kKeep) m_recQp[i] = m_changed[i] == kRefresh ? m_refreshQp[i] : static_cast<uint8_t>(MbQp(i, qp));
        }
    }
    if (m_nonRef) m_rc.Spent(bits);
    else m_rc.Update(idr, rcMbs, qp, refreshed, refreshQp, bits);
    EmitFrame(idr, skipPps, m_sliceWriter.Rbsp(), out);
    out.qp = static_cast<uint8_t>(qpSum / mbCount);
    out.changedMbs = rcMbs;

    if (idr) m_idrPicId = (m_idrPicId + 1) & 0xFFFF;
    if (!m_nonRef) m_frameNum = (m_frameNum + 1) & ((1 << m_layout.log2MaxFrameNum) - 1);
    m_sinceIdr = (m_sinceIdr + 1) % m_cfg.keyInterval;
    ++m_frameNumber;
    m_frameCanvas = nullptr;
    return 0;
}

}  // namespace kv
