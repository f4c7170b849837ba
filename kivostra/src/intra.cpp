#include "intra.h"

#include <cstring>

namespace kv {

namespace {
uint8_t Clip1(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Sum of n samples of the row above (x0.., y0 - 1) or of the column left of (x0, y0..).
int SumAbove(const Plane& rec, int x0, int y0, int n) {
    const uint8_t* r = rec.Row(y0 - 1) + x0;
    int s = 0;
    for (int i = 0; i < n; ++i) s += r[i];
    return s;
}
int SumLeft(const Plane& rec, int x0, int y0, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i) s += rec.Row(y0 + i)[x0 - 1];
    return s;
}

// Shared 16x16 / 8x8 prediction: size 16 (luma) or 8 (chroma).
void PredictBlock(const Plane& rec, int x0, int y0, int size, bool left, bool top, int mode, bool chroma, uint8_t* pred,
                  int stride) {
    const uint8_t* above = top ? rec.Row(y0 - 1) + x0 : nullptr;
    auto L = [&](int y) { return static_cast<int>(rec.Row(y0 + y)[x0 - 1]); };
    // Mode numbers differ between luma and chroma: map to one set.
    enum { V, H, DC, P } m;
    if (chroma)
        m = mode == kChromaDc ? DC : mode == kChromaHorizontal ? H : mode == kChromaVertical ? V : P;
    else
        m = mode == kI16Vertical ? V : mode == kI16Horizontal ? H : mode == kI16Dc ? DC : P;
    switch (m) {
    case V:
        for (int y = 0; y < size; ++y) std::memcpy(pred + y * stride, above, size);
        break;
    case H:
        for (int y = 0; y < size; ++y) std::memset(pred + y * stride, L(y), size);
        break;
    case DC:
        if (!chroma) {
            const int v = Luma16Dc(rec, x0 / 16, y0 / 16, left, top);
            for (int y = 0; y < 16; ++y) std::memset(pred + y * stride, v, 16);
        } else {
            int dc[4];
            ChromaDc(rec, x0 / 8, y0 / 8, left, top, dc);
            for (int y = 0; y < 8; ++y) {
                std::memset(pred + y * stride, dc[(y >> 2) * 2], 4);
                std::memset(pred + y * stride + 4, dc[(y >> 2) * 2 + 1], 4);
            }
        }
        break;
    case P: {
        const int half = size / 2;
        const int corner = rec.Row(y0 - 1)[x0 - 1];
        int hs = 0, vs = 0;
        for (int i = 0; i < half; ++i) {
            int a = half + i, b = half - 2 - i;
            hs += (i + 1) * (above[a] - (b < 0 ? corner : above[b]));
            vs += (i + 1) * (L(a) - (b < 0 ? corner : L(b)));
        }
        int a = 16 * (L(size - 1) + above[size - 1]);
        int k = chroma ? 34 : 5;
        int b = (k * hs + 32) >> 6, c = (k * vs + 32) >> 6;
        int mid = half - 1;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) pred[y * stride + x] = Clip1((a + b * (x - mid) + c * (y - mid) + 16) >> 5);
        break;
    }
    }
}
}  // namespace

bool Luma16Available(int mode, bool left, bool top) {
    switch (mode) {
    case kI16Vertical: return top;
    case kI16Horizontal: return left;
    case kI16Dc: return true;
    default: return left && top;
    }
}

void PredictLuma16(const Plane& rec, int mbx, int mby, bool left, bool top, int mode, uint8_t* pred, int stride) {
    PredictBlock(rec, mbx * 16, mby * 16, 16, left, top, mode, false, pred, stride);
}

int Luma16Dc(const Plane& rec, int mbx, int mby, bool left, bool top) {
    const int x0 = mbx * 16, y0 = mby * 16;
    if (left && top) return (SumAbove(rec, x0, y0, 16) + SumLeft(rec, x0, y0, 16) + 16) >> 5;
    if (left) return (SumLeft(rec, x0, y0, 16) + 8) >> 4;
    if (top) return (SumAbove(rec, x0, y0, 16) + 8) >> 4;
    return 128;
}

void ChromaDc(const Plane& rec, int mbx, int mby, bool left, bool top, int dc[4]) {
    // Each 4x4 block has its own rule (8.3.4.1-3).
    const int x0 = mbx * 8, y0 = mby * 8;
    for (int b = 0; b < 4; ++b) {
        const int bx = b & 1, by = b >> 1;
        const int st = top ? SumAbove(rec, x0 + bx * 4, y0, 4) : 0, sl = left ? SumLeft(rec, x0, y0 + by * 4, 4) : 0;
        int v = 128;
        if (bx == by) {
            if (top && left) v = (st + sl + 4) >> 3;
            else if (left) v = (sl + 2) >> 2;
            else if (top) v = (st + 2) >> 2;
        } else if (bx == 1) {  // top-right block prefers the top
            if (top) v = (st + 2) >> 2;
            else if (left) v = (sl + 2) >> 2;
        } else {  // bottom-left block prefers the left
            if (left) v = (sl + 2) >> 2;
            else if (top) v = (st + 2) >> 2;
        }
        dc[b] = v;
    }
}

bool ChromaAvailable(int mode, bool left, bool top) {
    switch (mode) {
    case kChromaDc: return true;
    case kChromaHorizontal: return left;
    case kChromaVertical: return top;
    default: return left && top;
    }
}

void PredictChroma(const Plane& rec, int mbx, int mby, bool left, bool top, int mode, uint8_t* pred, int stride) {
    PredictBlock(rec, mbx * 8, mby * 8, 8, left, top, mode, true, pred, stride);
}

Edge4 GatherEdge4(const Plane& rec, int px, int py, bool hasTop, bool hasTopRight, bool hasLeft, bool hasTopLeft) {
    Edge4 e{};
    e.hasTop = hasTop;
    e.hasTopRight = hasTop && hasTopRight;
    e.hasLeft = hasLeft;
    e.hasTopLeft = hasTopLeft;
    if (hasTop) {
        const uint8_t* r = rec.Row(py - 1) + px;
        std::memcpy(e.top, r, 4);
        if (hasTopRight) std::memcpy(e.top + 4, r + 4, 4);
        else std::memset(e.top + 4, r[3], 4);
    }
    if (hasLeft)
        for (int y = 0; y < 4; ++y) e.left[y] = rec.Row(py + y)[px - 1];
    if (hasTopLeft) e.topLeft = rec.Row(py - 1)[px - 1];
    // p[-1, y] at 3 - y, p[-1, -1] at 4, p[x, -1] at 5 + x; the filters take the end samples as
    // their own outer neighbours.
    uint8_t* E = e.taps;
    for (int y = 0; y < 4; ++y) E[3 - y] = e.left[y];
    E[4] = e.topLeft;
    std::memcpy(E + 5, e.top, 8);
    for (int i = 0; i < 12; ++i) E[kTaps2 + i] = static_cast<uint8_t>((E[i] + E[i + 1] + 1) >> 1);
    E[kTaps3] = static_cast<uint8_t>((3 * E[0] + E[1] + 2) >> 2);
    for (int i = 1; i < 12; ++i) E[kTaps3 + i] = static_cast<uint8_t>((E[i - 1] + 2 * E[i] + E[i + 1] + 2) >> 2);
    E[kTaps3 + 12] = static_cast<uint8_t>((E[11] + 3 * E[12] + 2) >> 2);
    return e;
}

bool Mode4x4Available(const Edge4& e, int mode) {
    switch (mode) {
    case 0: case 3: case 7: return e.hasTop;
    case 1: case 8: return e.hasLeft;
    case 2: return true;
    default: return e.hasTop && e.hasLeft && e.hasTopLeft;
    }
}

namespace {
// Where each sample of the directional modes 3..8 comes from in Edge4::taps: the sample i of the
// line itself (S), its 2-tap (F2) or its 3-tap (F3) filtered value.
struct DirectionalTable {
    uint8_t at[6][16];
    DirectionalTable() {
        auto S = [](int i) { return static_cast<uint8_t>(i); };
        auto F2 = [](int i) { return static_cast<uint8_t>(kTaps2 + i); };
        auto F3 = [](int i) { return static_cast<uint8_t>(kTaps3 + i); };
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int k = y * 4 + x;
                at[0][k] = F3(6 + x + y);  // diagonal down left (F3(12) is the corner rule)
                at[1][k] = F3(4 + x - y);  // diagonal down right
                const int zvr = 2 * x - y;  // vertical right
                at[2][k] = zvr >= 0 ? ((zvr & 1) == 0 ? F2(4 + x - (y >> 1)) : F3(4 + x - (y >> 1)))
                                    : zvr == -1 ? F3(4) : F3(5 - y);
                const int zhd = 2 * y - x;  // horizontal down
                at[3][k] = zhd >= 0 ? ((zhd & 1) == 0 ? F2(3 - y + (x >> 1)) : F3(4 - y + (x >> 1)))
                                    : zhd == -1 ? F3(4) : F3(3 + x);
                at[4][k] = (y & 1) == 0 ? F2(5 + x + (y >> 1)) : F3(6 + x + (y >> 1));  // vertical left
                const int zhu = x + 2 * y, khu = y + (x >> 1);  // horizontal up (F3(0) is the end rule)
                at[5][k] = zhu > 5 ? S(0) : zhu == 5 ? F3(0) : (zhu & 1) == 0 ? F2(2 - khu) : F3(2 - khu);
            }
    }
};
const DirectionalTable kDirectional;
}  // namespace

int Dc4x4(const Edge4& e) {
    int s = 0;
    if (e.hasTop)
        for (int i = 0; i < 4; ++i) s += e.top[i];
    if (e.hasLeft)
        for (int i = 0; i < 4; ++i) s += e.left[i];
    if (e.hasTop && e.hasLeft) return (s + 4) >> 3;
    if (e.hasTop || e.hasLeft) return (s + 2) >> 2;
    return 128;
}

void Predict4x4(const Edge4& e, int mode, uint8_t pred[16]) {
    switch (mode) {
    case 0:  // vertical
        for (int y = 0; y < 4; ++y) std::memcpy(pred + y * 4, e.top, 4);
        break;
    case 1:  // horizontal
        for (int y = 0; y < 4; ++y) std::memset(pred + y * 4, e.left[y], 4);
        break;
    case 2:  // DC
        std::memset(pred, Dc4x4(e), 16);
        break;
    default: {
        const uint8_t* at = kDirectional.at[mode - 3];
        for (int k = 0; k < 16; ++k) pred[k] = e.taps[at[k]];
        break;
    }
    }
}

}  // namespace kv
