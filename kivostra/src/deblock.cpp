#include "deblock.h"

#include <cstdlib>
#include <cstring>

#include "tables.h"

namespace kv {

namespace {
inline int Clip3(int lo, int hi, int v) { return v < lo ? lo : v > hi ? hi : v; }
inline uint8_t Clip1(int v) { return static_cast<uint8_t>(Clip3(0, 255, v)); }

// bS of the edge between 4x4 luma blocks p (in mb P) and q (in mb Q), 8.7.2.1.
int Strength(const MbInfo& P, int pBlk, const MbInfo& Q, int qBlk, bool mbEdge) {
    if (P.Intra() || Q.Intra()) return mbEdge ? 4 : 3;
    if (P.nzLuma[pBlk] || Q.nzLuma[qBlk]) return 2;
    const int pq = ((pBlk >> 3) << 1) | ((pBlk & 3) >> 1), qq = ((qBlk >> 3) << 1) | ((qBlk & 3) >> 1);
    if (std::abs(P.mvx[pq] - Q.mvx[qq]) >= 4 || std::abs(P.mvy[pq] - Q.mvy[qq]) >= 4) return 1;
    return 0;
}

// Filters one line of samples across an edge. p[k * -step] is p_k's neighbour, q0 at p[0].
template <bool chroma>
inline void FilterLine(uint8_t* q0p, int step, int bS, int alpha, int beta, int tc0) {
    int p0 = q0p[-step], p1 = q0p[-2 * step], q0 = q0p[0], q1 = q0p[step];
    if (!(std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta)) return;
    if (chroma) {
        if (p0 == q0 && p1 == p0 && q1 == q0) return;  // flat: the filter would not change it
        if (bS < 4) {
            int tc = tc0 + 1;
            int d = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
            q0p[-step] = Clip1(p0 + d);
            q0p[0] = Clip1(q0 - d);
        } else {
            q0p[-step] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
            q0p[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
        }
        return;
    }
    int p2 = q0p[-3 * step], q2 = q0p[2 * step];
    // A flat line (every sample the filter reads equal) comes out as it went in.
    const bool flat = p0 == q0 && p1 == p0 && q1 == q0 && p2 == p0 && q2 == q0;
    if (flat && (bS < 4 || (q0p[-4 * step] == p0 && q0p[3 * step] == q0))) return;
    int ap = std::abs(p2 - p0), aq = std::abs(q2 - q0);
    if (bS < 4) {
        int tc = tc0 + (ap < beta) + (aq < beta);
        int d = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
        q0p[-step] = Clip1(p0 + d);
        q0p[0] = Clip1(q0 - d);
        if (ap < beta) q0p[-2 * step] = static_cast<uint8_t>(p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1));
        if (aq < beta) q0p[step] = static_cast<uint8_t>(q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1));
        return;
    }
    int p3 = q0p[-4 * step], q3 = q0p[3 * step];
    bool strong = std::abs(p0 - q0) < ((alpha >> 2) + 2);
    if (ap < beta && strong) {
        q0p[-step] = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
        q0p[-2 * step] = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
        q0p[-3 * step] = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    } else {
        q0p[-step] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
    }
    if (aq < beta && strong) {
        q0p[0] = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
        q0p[step] = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
        q0p[2 * step] = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
    } else {
        q0p[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
    }
}

// Filters one edge of 16 luma (or 8 chroma) samples with four bS values (one per 4 luma samples).
template <bool chroma>
void FilterEdge(uint8_t* q0, int across, int along, const int bS[4], int qpAvg) {
    const int indexA = Clip3(0, 51, qpAvg), indexB = Clip3(0, 51, qpAvg);
    const int alpha = kAlpha[indexA], beta = kBeta[indexB];
    if (alpha == 0 || beta == 0) return;
    const int n = chroma ? 8 : 16;
    for (int k = 0; k < n; ++k) {
        int s = bS[chroma ? k >> 1 : k >> 2];
        if (s == 0) continue;
        FilterLine<chroma>(q0 + k * along, across, s, alpha, beta, s < 4 ? kTc0[indexA][s - 1] : 0);
    }
}
}  // namespace

namespace {
// Whether the edges of the macroblock at (mx, my) can be filtered: it or its left or upper
// neighbour changed.
bool Filtered(const uint8_t* changed, int mbw, int mx, int my) {
    const uint8_t* c = changed + my * mbw + mx;
    return c[0] || (mx > 0 && c[-1]) || (my > 0 && c[-mbw]);
}
}  // namespace

void DeblockReach(const uint8_t* changed, int mbw, int mbh, uint8_t* reach) {
    std::memset(reach, 0, static_cast<size_t>(mbw) * mbh);
    for (int my = 0; my < mbh; ++my)
        for (int mx = 0; mx < mbw; ++mx) {
            if (!Filtered(changed, mbw, mx, my)) continue;
            uint8_t* r = reach + my * mbw + mx;
            r[0] = 1;
            if (mx > 0) r[-1] = 1;
            if (my > 0) r[-mbw] = 1;
        }
}

void DeblockPicture(Picture& pic, const std::vector<MbInfo>& mbs, int mbw, int mbh, const uint8_t* changed,
                    int chromaQpOffset) {
    const int ls = pic.y.width, cs = pic.u.width;
    for (int my = 0; my < mbh; ++my)
        for (int mx = 0; mx < mbw; ++mx) {
            if (changed && !Filtered(changed, mbw, mx, my)) continue;
            const MbInfo& Q = mbs[my * mbw + mx];
            // bS for the 4 vertical edges (dir 0) and 4 horizontal edges (dir 1), 4 segments each.
            int bs[2][4][4];
            bool any = false;
            for (int dir = 0; dir < 2; ++dir)
                for (int e = 0; e < 4; ++e) {
                    const MbInfo* P = &Q;
                    if (e == 0) {
                        if (dir == 0 ? mx == 0 : my == 0) {
                            for (int k = 0; k < 4; ++k) bs[dir][e][k] = 0;
                            continue;
                        }
                        P = dir == 0 ? &mbs[my * mbw + mx - 1] : &mbs[(my - 1) * mbw + mx];
                    }
                    for (int k = 0; k < 4; ++k) {
                        int qBlk = dir == 0 ? k * 4 + e : e * 4 + k;
                        int pBlk = dir == 0 ? k * 4 + ((e + 3) & 3) : ((e + 3) & 3) * 4 + k;
                        bs[dir][e][k] = Strength(*P, pBlk, Q, qBlk, e == 0);
                        any |= bs[dir][e][k] != 0;
                    }
                }
            if (!any) continue;
            for (int dir = 0; dir < 2; ++dir) {
                const int across = dir == 0 ? 1 : ls, along = dir == 0 ? ls : 1;
                const int cAcross = dir == 0 ? 1 : cs, cAlong = dir == 0 ? cs : 1;
                for (int e = 0; e < 4; ++e) {
                    const int* s = bs[dir][e];
                    if (!(s[0] | s[1] | s[2] | s[3])) continue;
                    const MbInfo& P = e > 0 ? Q : dir == 0 ? mbs[my * mbw + mx - 1] : mbs[(my - 1) * mbw + mx];
                    int lx = mx * 16 + (dir == 0 ? e * 4 : 0), ly = my * 16 + (dir == 1 ? e * 4 : 0);
                    FilterEdge<false>(pic.y.Row(ly) + lx, across, along, s, (P.qp + Q.qp + 1) >> 1);
                    if ((e & 1) == 0) {  // chroma edges 0 and 4 follow luma edges 0 and 8
                        int qpc = (ChromaQp(P.qp, chromaQpOffset) + ChromaQp(Q.qp, chromaQpOffset) + 1) >> 1;
                        int cx = mx * 8 + (dir == 0 ? e * 2 : 0), cy = my * 8 + (dir == 1 ? e * 2 : 0);
                        FilterEdge<true>(pic.u.Row(cy) + cx, cAcross, cAlong, s, qpc);
                        FilterEdge<true>(pic.v.Row(cy) + cx, cAcross, cAlong, s, qpc);
                    }
                }
            }
        }
}

}  // namespace kv
