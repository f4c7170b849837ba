#include "me.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bitwriter.h"
#include "mc.h"
#include "pixel.h"
#include "set.h"

namespace kv {

namespace {
constexpr int kRange = 64;       // integer search reach around the start vectors, in samples
constexpr int kMaxDrag = 240;  // window shifts looked for, in samples

// The largest vertical vector component, in whole samples, that the stream's level allows (Table
// 255.75 up to level 3, 511.75 from level 3.1). The level grows with the picture size, so
// the size alone gives a bound that holds at every frame rate.
int MaxVertical(const Plane& p) { return LevelFor(p.width / 16, p.height / 16, 1) >= 31 ? 511 : 255; }

int MvBits(Mv mv, Mv mvp) { return SeBits(mv.x - mvp.x) + SeBits(mv.y - mvp.y); }

// SATD of a w x h block; for 16x16 also of its four 8x8 quarters (raster order) in quad, which add
// up to the whole (the measure sums 4x4 blocks).
int SatdQuarters(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h, int quad[4]) {
    return w == 16 && h == 16 ? SatdQuarters16(a, as, b, bs, quad) : Satd(a, as, b, bs, w, h);
}

// SAD of an integer-sample vector (in whole samples) when below limit, else at least limit.
int IntegerSad(const Plane& src, const Plane& ref, int x, int y, int w, int h, int dx, int dy, int limit) {
    const uint8_t* s = src.Row(y) + x;
    const int rx = x + dx, ry = y + dy;
    if (rx >= 0 && ry >= 0 && rx + w <= ref.width && ry + h <= ref.height)
        return SadBelow(s, src.width, ref.Row(ry) + rx, ref.width, w, h, limit);
    uint8_t pred[256];
    PredictLumaMc(ref, x, y, dx * 4, dy * 4, w, h, pred, w);
    return SadBelow(s, src.width, pred, w, w, h, limit);
}
}  // namespace

namespace {
// The bounding box, in samples, of the changed macroblocks; false when fewer than 16 changed.
bool ChangedBox(const uint8_t* changed, int mbw, int mbh, int& left, int& top, int& right, int& bottom) {
    int x0 = mbw, x1 = -1, y0 = mbh, y1 = -1, count = 0;
    for (int my = 0; my < mbh; ++my)
        for (int mx = 0; mx < mbw; ++mx)
            if (changed[my * mbw + mx]) {
                x0 = std::min(x0, mx);
                x1 = std::max(x1, mx);
                y0 = std::min(y0, my);
                y1 = std::max(y1, my);
                ++count;
            }
    left = x0 * 16;
    right = (x1 + 1) * 16;
    top = y0 * 16;
    bottom = (y1 + 1) * 16;
    return count >= 16;
}

// limit * n (n > 0) for a bound on a sum over n places, INT64_MAX where that would overflow.
int64_t TimesCapped(int64_t limit, int64_t n) { return limit > INT64_MAX / n ? INT64_MAX : limit * n; }

// Mean difference per sample (in 1/16) between the box of src and ref moved by (dx, dy), over a
// sparse grid; INT64_MAX when less than a quarter of the grid stays inside the picture, or once the
// partial sum shows the result cannot be below limit.
int64_t ShiftCost(const Plane& src, const Plane& ref, int left, int top, int right, int bottom, int dx, int dy,
                  int64_t limit = INT64_MAX) {
    // The grid columns and rows that stay inside the picture: x0, x0 + 16, ... below x1 and
    // y0, y0 + 8, ... below y1.
    auto firstInside = [](int from, int step, int d) { return from + d >= 0 ? from : from + (-(from + d) + step - 1) / step * step; };
    const int x0 = firstInside(left, 16, dx), x1 = std::min(right, ref.width - dx);
    const int y0 = firstInside(top, 8, dy), y1 = std::min(bottom, ref.height - dy);
    const int64_t cols = x1 > x0 ? (x1 - x0 + 15) / 16 : 0, rows = y1 > y0 ? (y1 - y0 + 7) / 8 : 0;
    const int64_t total = static_cast<int64_t>((bottom - top + 7) / 8) * ((right - left + 15) / 16);
    const int64_t n = rows * cols;
    if (n * 4 < total) return INT64_MAX;
    // sum * 16 / n >= limit exactly when sum * 16 >= limit * n (no division per row).
    const int64_t bound = TimesCapped(limit, n);
    int64_t sum = 0;
    for (int y = y0; y < y1; y += 8) {
        const uint8_t* s = src.Row(y);
        const uint8_t* r = ref.Row(y + dy) + dx;
        for (int x = x0; x < x1; x += 16) sum += std::abs(s[x] - r[x]);
        if (sum * 16 >= bound) return INT64_MAX;  // the sum only grows
    }
    return sum * 16 / n;
}

// p[0] + p[2] + ... + p[n - 2], n a multiple of 16.
int32_t EvenSum(const uint8_t* p, int n) {
#ifdef __SSE2__
    const __m128i even = _mm_set1_epi16(0xFF), zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (int i = 0; i < n; i += 16)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), even), zero));
    return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
#else
    int32_t sum = 0;
    for (int i = 0; i < n; i += 2) sum += p[i];
    return sum;
#endif
}

// Adds every second row of p from y0 below y1 (samples x .. x + n - 1) to sums[0 .. n - 1]: in
// strips of 16 columns whose sums stay in registers down the rows, in 16-bit lanes for runs of up
// to 256 rows (at most 256 * 255).
void AddColumns(const Plane& p, int x, int n, int y0, int y1, int32_t* sums) {
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    auto add = [](int32_t* at, __m128i v) {
        __m128i* q = reinterpret_cast<__m128i*>(at);
        _mm_storeu_si128(q, _mm_add_epi32(_mm_loadu_si128(q), v));
    };
    for (; i + 16 <= n; i += 16)
        for (int y = y0; y < y1;) {
            __m128i lo = zero, hi = zero;
            const uint8_t* row = p.Row(y) + x + i;
            for (const int end = std::min(y1, y + 2 * 256); y < end; y += 2, row += 2 * p.width) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
                lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
                hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
            }
            add(sums + i, _mm_unpacklo_epi16(lo, zero));
            add(sums + i + 4, _mm_unpackhi_epi16(lo, zero));
            add(sums + i + 8, _mm_unpacklo_epi16(hi, zero));
            add(sums + i + 12, _mm_unpackhi_epi16(hi, zero));
        }
#endif
    for (; i < n; ++i)
        for (int y = y0; y < y1; y += 2) sums[i] += p.Row(y)[x + i];
}

// The shifts of a profile (sums along rows or columns) that best match the reference's, best
// first: text repeats with its line and letter pitch, so the best match alone can be a pitch off.
// Profile values are sums of at most 4096 samples (every second one of a side), below 2^20: runs
// of 64 compared places add up in 32 bits. Every second place is compared: the shifts found are checked after.
std::vector<int> MatchProfile(const std::vector<int32_t>& cur, const std::vector<int32_t>& ref, int reach) {
    // The four best (cost, shift) so far, in order. Shifts come in increasing order, so a later one
    // of equal cost ranks after: one whose partial sum shows a cost of at least the fourth's is dropped.
    std::pair<int64_t, int> top[4];
    int kept = 0;
    // The places inside the picture form one run of ref.
    int first = 0, last = static_cast<int>(ref.size());
    while (first < last && ref[first] < 0) ++first;
    while (last > first && ref[last - 1] < 0) --last;
    const int size = static_cast<int>(cur.size());
    // Both profiles split into their even and odd places ([p][i] is place 2 i + p), so that the
    // places compared lie next to each other (the loop below then runs on vectors).
    std::vector<int32_t> split[2][2];
    for (int p = 0; p < 2; ++p) {
        for (size_t i = p; i < cur.size(); i += 2) split[0][p].push_back(cur[i]);
        for (size_t i = p; i < ref.size(); i += 2) split[1][p].push_back(ref[i]);
    }
    for (int s = -reach; s <= reach; ++s) {
        const int off = s + reach;  // ref index of cur[i] is i + off
        const int i0 = std::max(0, first - off), i1 = std::min(size, last - off);
        const int64_t n = i1 > i0 ? i1 - i0 : 0;
        if (n * 2 < size) continue;
        // sum / n >= fourth exactly when sum >= fourth * n.
        const int64_t bound = kept == 4 ? top[3].first * n : INT64_MAX;
        int64_t sum = 0;
        // Places i0, i0 + 2, ... below i1.
        const int32_t* c = split[0][i0 & 1].data() + i0 / 2;
        const int32_t* r = split[1][(i0 + off) & 1].data() + (i0 + off) / 2;
        const int count = (i1 - i0 + 1) / 2;
        for (int i = 0; i < count && sum < bound; i += 64) {
            int32_t part = 0;
            for (int k = i, end = std::min(count, i + 64); k < end; ++k) part += std::abs(c[k] - r[k]);
            sum += part;
        }
        if (sum >= bound) continue;
        int at = kept < 4 ? kept++ : 3;
        for (; at > 0 && top[at - 1].first > sum / n; --at) top[at] = top[at - 1];
        top[at] = {sum / n, s};
    }
    std::vector<int> best;
    for (int i = 0; i < kept; ++i) best.push_back(top[i].second);
    return best;
}
}  // namespace

Mv EstimateScroll(const Plane& src, const Plane& ref, const uint8_t* changed, int mbw, int mbh) {
    int left, top, right, bottom;
    if (!ChangedBox(changed, mbw, mbh, left, top, right, bottom)) return Mv{};
    // ShiftCost's grid for vertical shifts only, its columns gathered into rows of bytes: the
    // source's grid rows, and every row of the reference (the box lies inside the picture).
    // Rows of a whole number of vectors (stride bytes), the places past cols zero in both.
    const int cols = (right - left + 15) / 16, rows = (bottom - top + 7) / 8, stride = (cols + 15) & ~15;
    std::vector<uint8_t> cur(static_cast<size_t>(rows) * stride), all(static_cast<size_t>(ref.height) * stride);
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < cols; ++k) cur[static_cast<size_t>(j) * stride + k] = src.Row(top + 8 * j)[left + 16 * k];
    for (int y = 0; y < ref.height; ++y)
        for (int k = 0; k < cols; ++k) all[static_cast<size_t>(y) * stride + k] = ref.Row(y)[left + 16 * k];
    // upTo: the grid rows looked at at most, from the first inside the picture (a cheap estimate).
    auto cost = [&](int dy, int64_t limit, int upTo = INT32_MAX) -> int64_t {
        // The grid rows that stay inside the picture: j0 .. j1 - 1 (top + 8j + dy in 0 .. height - 1).
        const int last = ref.height - 1 - top - dy;  // 8 j at most
        int j0 = std::max(0, (-(top + dy) + 7) / 8), j1 = last < 0 ? 0 : std::min(rows, last / 8 + 1);
        if (static_cast<int64_t>(std::max(0, j1 - j0)) * 4 < rows) return INT64_MAX;
        j1 = j0 + std::min(j1 - j0, upTo);
        const int64_t n = static_cast<int64_t>(j1 - j0) * cols;
        const int64_t bound = TimesCapped(limit, n);
        int64_t sum = 0;
        // Runs of grid rows in one call: consecutive ones lie 8 reference rows apart.
        for (int j = j0; j < j1; j += 8) {
            const int run = std::min(8, j1 - j);
            // The least SAD that takes the sum to the bound: below it the SAD is exact.
            const int64_t rest = bound / 16 + (bound % 16 != 0) - sum;
            sum += SadBelow(&cur[static_cast<size_t>(j) * stride], stride, &all[static_cast<size_t>(top + 8 * j + dy) * stride],
                            8 * stride, stride, run, static_cast<int>(std::min<int64_t>(rest, INT32_MAX)));
            if (sum * 16 >= bound) return INT64_MAX;  // the sum only grows
        }
        return sum * 16 / n;
    };
    // Every shift the vectors can carry: pages scroll by more than half a screen at a time.
    const int reach = MaxVertical(ref);
    constexpr int kGuessRows = 8;
    // The shift whose first grid rows match best, better than standing still there, costed
    // first: its cost, mostly the least one, lets the other shifts be given up early.
    int guess = 0;
    for (int s = -reach, bound = static_cast<int>(cost(0, INT64_MAX, kGuessRows)); s <= reach; ++s) {
        const int64_t c = s == 0 ? INT64_MAX : cost(s, bound, kGuessRows);
        if (c < bound) {
            bound = static_cast<int>(c);
            guess = s;
        }
    }
    // The result is that of costing the shifts in order after standing still, keeping the first
    // of the least cost: a shift before the one kept wins a tie.
    const int64_t still = cost(0, INT64_MAX);
    int64_t best = still;
    int bestShift = 0;
    for (int k = -reach - 1; k <= reach; ++k) {
        const int s = k < -reach ? guess : k;
        if (s == 0 || (k >= -reach && s == guess)) continue;
        const bool before = bestShift != 0 && s < bestShift;
        const int64_t c = cost(s, before ? best + 1 : best);
        if (c < best || (before && c == best)) {
            best = c;
            bestShift = s;
        }
    }
    return 2 * best < still ? Mv{0, bestShift * 4} : Mv{};
}

Mv EstimateDrag(const Plane& src, const Plane& ref, const uint8_t* changed, int mbw, int mbh, Mv scroll) {
    int left, top, right, bottom;
    if (!ChangedBox(changed, mbw, mbh, left, top, right, bottom)) return Mv{};
    const int reach = kMaxDrag, maxVertical = MaxVertical(ref);
    // Column profiles over the box's rows (the reference's over the box widened by the reach),
    // and row profiles over the box's columns; -1 marks places outside the picture.
    std::vector<int32_t> colCur(right - left, 0), colRef(right - left + 2 * reach, -1);
    std::vector<int32_t> rowCur(bottom - top, 0), rowRef(bottom - top + 2 * reach, -1);
    const int x0 = std::max(0, left - reach), x1 = std::min(ref.width, right + reach);
    for (int x = x0; x < x1; ++x) colRef[x - left + reach] = 0;
    AddColumns(ref, x0, x1 - x0, top, bottom, colRef.data() + (x0 - left + reach));
    AddColumns(src, left, right - left, top, bottom, colCur.data());
    for (int y = std::max(0, top - reach); y < std::min(ref.height, bottom + reach); ++y) {
        rowRef[y - top + reach] = EvenSum(ref.Row(y) + left, right - left);
        if (y >= top && y < bottom) rowCur[y - top] = EvenSum(src.Row(y) + left, right - left);
    }
    // The best pairing of the profiles' best shifts, kept when it beats standing still and the scroll.
    int64_t best = ShiftCost(src, ref, left, top, right, bottom, 0, 0);
    if (!(scroll == Mv{})) best = std::min(best, ShiftCost(src, ref, left, top, right, bottom, scroll.x / 4, scroll.y / 4, best));
    Mv shift;
    const std::vector<int> dys = MatchProfile(rowCur, rowRef, reach);
    for (int dx : MatchProfile(colCur, colRef, reach))
        for (int dy : dys) {
            if (std::abs(dy) > maxVertical) continue;
            const int64_t c = ShiftCost(src, ref, left, top, right, bottom, dx, dy, best);
            if (c < best) {
                best = c;
                shift = Mv{dx * 4, dy * 4};
            }
        }
    return shift;
}

MotionResult SearchMotion(const Plane& src, const Plane& ref, SubpelPlanes& planes, int x, int y, int w, int h, Mv mvp,
                          const Mv* candidates, int count, int lambda, int abandonAbove, uint8_t* pred, Mv scroll,
                          int refineUpTo) {
    // Keep the block within reach of the picture (16 samples beyond its edges at most) and the
    // vertical component within the level limit; the diamond stays within kRange of the start.
    const int minDx = -x - 16, maxDx = ref.width - x;
    const int maxVertical = MaxVertical(ref);
    const int minDy = std::max(-y - 16, -maxVertical), maxDy = std::min(ref.height - y, maxVertical);
    auto inRange = [&](int dx, int dy) { return dx >= minDx && dx <= maxDx && dy >= minDy && dy <= maxDy; };
    // Costs are only compared with a best so far (below): a vector whose bits alone reach it is
    // not measured (INT32_MAX), one whose SAD reaches what is left not to the end. A cost below
    // best is exact, so best is always the exact cost of (bx, by).
    auto intCost = [&](int dx, int dy, int best) {
        const int bits = lambda * MvBits(Mv{dx * 4, dy * 4}, mvp);
        return bits >= best ? INT32_MAX : IntegerSad(src, ref, x, y, w, h, dx, dy, best - bits) + bits;
    };
    int bx = 0, by = 0, best = intCost(0, 0, INT32_MAX);
    int seen[16][2], nSeen = 1;  // whole-sample starts already costed (entries below nSeen)
    seen[0][0] = seen[0][1] = 0;
    for (int i = 0; i < count; ++i) {
        int dx = (candidates[i].x + 2) >> 2, dy = (candidates[i].y + 2) >> 2;
        if (!inRange(dx, dy)) continue;
        bool again = false;
        for (int k = 0; k < nSeen && !again; ++k) again = seen[k][0] == dx && seen[k][1] == dy;
        if (again) continue;
        if (nSeen < 16) {
            seen[nSeen][0] = dx;
            seen[nSeen++][1] = dy;
        }
        int c = intCost(dx, dy, best);
        if (c < best) {
            best = c;
            bx = dx;
            by = dy;
        }
    }
    const auto abandon = [] {
        MotionResult r;
        r.abandoned = true;
        return r;
    };
    if (abandonAbove >= 0 && best > abandonAbove) return abandon();
    // Small diamond until no neighbour improves.
    const int startX = bx, startY = by;
    int fromX = 0, fromY = 0;  // the last move: its opposite neighbour is the previous centre
    for (int step = 0; step < 32; ++step) {
        static const int kDiamond[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        int nbx = bx, nby = by;
        for (const auto& d : kDiamond) {
            if (step > 0 && d[0] == -fromX && d[1] == -fromY) continue;  // costed already, and worse
            int dx = bx + d[0], dy = by + d[1];
            if (!inRange(dx, dy) || std::abs(dx - startX) > kRange || std::abs(dy - startY) > kRange) continue;
            int c = intCost(dx, dy, best);
            if (c < best) {
                best = c;
                nbx = dx;
                nby = dy;
            }
        }
        if (nbx == bx && nby == by) break;
        fromX = nbx - bx;
        fromY = nby - by;
        bx = nbx;
        by = nby;
    }
    if (refineUpTo >= 0 && best > refineUpTo) return abandon();
    MotionResult r;
    r.mv = Mv{bx * 4, by * 4};
    const int centreSad = best - lambda * MvBits(r.mv, mvp);
    if (centreSad == 0) {  // exact match (SATD 0 too): nothing to refine
        r.cost = lambda * MvBits(r.mv, mvp);
        r.quadKnown = w == 16 && h == 16;  // all zero
        if (pred) PredictLumaMc(ref, x, y, r.mv.x, r.mv.y, w, h, pred, w);
        return r;
    }
    // The whole-sample result as it is, costed in SATD: on scrolled content (what differs is new,
    // not a fraction off), and past the limit in SATD, costed once the SAD is past half of it (a
    // residual's SATD seldom reaches twice its SAD).
    const bool scrolled = !(scroll == Mv{}) && scroll == r.mv;
    if (scrolled || (refineUpTo >= 0 && 2 * best > refineUpTo)) {
        uint8_t own[256];
        uint8_t* p = pred ? pred : own;
        PredictLumaMc(ref, x, y, r.mv.x, r.mv.y, w, h, p, w);
        r.cost = SatdQuarters(src.Row(y) + x, src.width, p, w, w, h, r.quad) + lambda * MvBits(r.mv, mvp);
        r.quadKnown = w == 16 && h == 16;
        if (scrolled || r.cost > refineUpTo) return r;
    }
    // Half, then quarter sample refinement around the best so far, from the reference's
    // interpolation: small diamonds, each moving at most twice (within one whole sample of the
    // integer result), costing positions in SAD (a SATD per position costs several SADs). The
    // result and the half-sample one, when the quarter-sample diamond moved off it, are then
    // compared in SATD, the measure the decisions use. At the finest quantisers too: costing every
    // quarter-sample position in SATD there moved a video's PSNR by a hundredth of a dB, for some
    // 3 % of its encoding time.
    // When the predicted vector lies next to the whole-sample result it is tried first, and if
    // better only the quarter-sample diamond follows (a steady pan repeats its neighbours'
    // fractional vector).
    const SubpelBlock sub = planes.Around(ref, x, y, w, h, bx, by);
    const uint8_t* s = src.Row(y) + x;
    // SAD, or SATD with quarters (into quad).
    enum class Measure { Sad, Quarters };
    auto subCost = [&](Mv m, Measure measure, int* quad = nullptr, int best = INT32_MAX) {
        const int bits = lambda * MvBits(m, mvp);
        if (bits >= best) return INT32_MAX;  // as intCost
        if (measure == Measure::Sad) return sub.Sad(m.x, m.y, s, src.width, best - bits) + bits;
        int stride = w;
        uint8_t pred[256];
        const uint8_t* p = sub.Predict(m.x, m.y, pred, &stride);
        return SatdQuarters(s, src.width, p, stride, w, h, quad) + bits;
    };
    r.cost = centreSad + lambda * MvBits(r.mv, mvp);
    // Fractions stay within the level's vertical range: -(maxVertical + 1) to maxVertical + 3/4.
    auto legal = [&](Mv m) { return m.y >= -4 * (maxVertical + 1) && m.y <= 4 * maxVertical + 3; };
    int firstStep = 2;
    if (((mvp.x & 3) || (mvp.y & 3)) && ((mvp.x + 2) >> 2) == bx && ((mvp.y + 2) >> 2) == by && legal(mvp)) {
        const int c = subCost(mvp, Measure::Sad, nullptr, r.cost);
        if (c < r.cost) {
            r.cost = c;
            r.mv = mvp;
            firstStep = 1;
        }
    }
    Mv half = r.mv;  // the half-sample result (or the predicted vector)
    for (int step = firstStep; step >= 1; --step) {
        if (step == 1) half = r.mv;
        Mv from;  // the previous centre after a move: costed already, and worse
        for (int move = 0; move < 2; ++move) {
            const Mv centre = r.mv;
            static const int kDiamond[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& d : kDiamond) {
                const Mv m{centre.x + d[0] * step, centre.y + d[1] * step};
                if (std::abs(m.x - bx * 4) > 4 || std::abs(m.y - by * 4) > 4 || (move > 0 && m == from) || !legal(m))
                    continue;
                const int c = subCost(m, Measure::Sad, nullptr, r.cost);
                if (c < r.cost) {
                    r.cost = c;
                    r.mv = m;
                }
            }
            if (r.mv == centre) break;
            from = centre;
        }
    }
    r.cost = subCost(r.mv, Measure::Quarters, r.quad);
    r.quadKnown = w == 16 && h == 16;
    if (!(half == r.mv)) {
        int quad[4];
        const int c = subCost(half, Measure::Quarters, quad);
        if (c < r.cost) {
            r.cost = c;
            r.mv = half;
            std::memcpy(r.quad, quad, sizeof(quad));
        }
    }
    if (pred) {
        int stride = w;
        const uint8_t* p = sub.Predict(r.mv.x, r.mv.y, pred, &stride);
        if (p != pred)
            for (int j = 0; j < h; ++j) std::memcpy(pred + j * w, p + j * stride, static_cast<size_t>(w));
    }
    return r;
}

}  // namespace kv
