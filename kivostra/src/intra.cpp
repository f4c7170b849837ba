#include "intra.h"

#include <cstring>

namespace kv {

namespace {
uint8_t Clip1(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Shared 16x16 / 8x8 prediction: size 16 (luma) or 8 (chroma).
void PredictBlock(const Plane& rec, int x0, int y0, int size, bool left, bool top, int mode, bool chroma, uint8_t* pred) {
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
        for (int y = 0; y < size; ++y) std::memcpy(pred + y * size, above, size);
        break;
    case H:
        for (int y = 0; y < size; ++y) std::memset(pred + y * size, L(y), size);
        break;
    case DC:
        if (!chroma) {
            int s = 0, v = 128;
            if (left && top) {
                for (int i = 0; i < 16; ++i) s += above[i] + L(i);
                v = (s + 16) >> 5;
            } else if (left) {
                for (int i = 0; i < 16; ++i) s += L(i);
                v = (s + 8) >> 4;
            } else if (top) {
                for (int i = 0; i < 16; ++i) s += above[i];
                v = (s + 8) >> 4;
            }
            std::memset(pred, v, 256);
        } else {
            // Each 4x4 chroma block has its own rule (8.3.4.1-3).
            for (int by = 0; by < 2; ++by)
                for (int bx = 0; bx < 2; ++bx) {
                    int st = 0, sl = 0;
                    if (top)
                        for (int i = 0; i < 4; ++i) st += above[bx * 4 + i];
                    if (left)
                        for (int i = 0; i < 4; ++i) sl += L(by * 4 + i);
                    int v = 128;
                    bool diag = bx == by;
                    if (diag) {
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
                    for (int y = 0; y < 4; ++y) std::memset(pred + (by * 4 + y) * size + bx * 4, v, 4);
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
            for (int x = 0; x < size; ++x) pred[y * size + x] = Clip1((a + b * (x - mid) + c * (y - mid) + 16) >> 5);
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

void PredictLuma16(const Plane& rec, int mbx, int mby, bool left, bool top, int mode, uint8_t pred[256]) {
    PredictBlock(rec, mbx * 16, mby * 16, 16, left, top, mode, false, pred);
}

bool ChromaAvailable(int mode, bool left, bool top) {
    switch (mode) {
    case kChromaDc: return true;
    case kChromaHorizontal: return left;
    case kChromaVertical: return top;
    default: return left && top;
    }
}

void PredictChroma(const Plane& rec, int mbx, int mby, bool left, bool top, int mode, uint8_t pred[64]) {
    PredictBlock(rec, mbx * 8, mby * 8, 8, left, top, mode, true, pred);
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

void Predict4x4(const Edge4& e, int mode, uint8_t pred[16]) {
    // The neighbours in one line: p[-1, 3] .. p[-1, 0] at 0 .. 3, p[-1, -1] at 4, p[0..7, -1] at 5 .. 12,
    // so that p[-1, y] is E[3 - y] and p[x, -1] is E[5 + x]. The directional modes are 2- and 3-tap
    // filters along this line.
    uint8_t E[13];
    for (int y = 0; y < 4; ++y) E[3 - y] = e.left[y];
    E[4] = e.topLeft;
    std::memcpy(E + 5, e.top, 8);
    auto f2 = [&](int i) { return static_cast<uint8_t>((E[i] + E[i + 1] + 1) >> 1); };
    auto f3 = [&](int i) { return static_cast<uint8_t>((E[i - 1] + 2 * E[i] + E[i + 1] + 2) >> 2); };
    switch (mode) {
    case 0:  // vertical
        for (int y = 0; y < 4; ++y) std::memcpy(pred + y * 4, e.top, 4);
        break;
    case 1:  // horizontal
        for (int y = 0; y < 4; ++y) std::memset(pred + y * 4, e.left[y], 4);
        break;
    case 2: {  // DC
        int s = 0, v = 128;
        if (e.hasTop && e.hasLeft) {
            for (int i = 0; i < 4; ++i) s += e.top[i] + e.left[i];
            v = (s + 4) >> 3;
        } else if (e.hasLeft) {
            for (int i = 0; i < 4; ++i) s += e.left[i];
            v = (s + 2) >> 2;
        } else if (e.hasTop) {
            for (int i = 0; i < 4; ++i) s += e.top[i];
            v = (s + 2) >> 2;
        }
        std::memset(pred, v, 16);
        break;
    }
    case 3:  // diagonal down left
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                pred[y * 4 + x] = x + y == 6 ? static_cast<uint8_t>((E[11] + 3 * E[12] + 2) >> 2) : f3(6 + x + y);
        break;
    case 4:  // diagonal down right
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) pred[y * 4 + x] = f3(4 + x - y);
        break;
    case 5:  // vertical right
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int z = 2 * x - y;
                pred[y * 4 + x] = z >= 0 ? ((z & 1) == 0 ? f2(4 + x - (y >> 1)) : f3(4 + x - (y >> 1)))
                                         : z == -1 ? f3(4) : f3(5 - y);
            }
        break;
    case 6:  // horizontal down
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int z = 2 * y - x;
                pred[y * 4 + x] = z >= 0 ? ((z & 1) == 0 ? f2(3 - y + (x >> 1)) : f3(4 - y + (x >> 1)))
                                         : z == -1 ? f3(4) : f3(3 + x);
            }
        break;
    case 7:  // vertical left
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) pred[y * 4 + x] = (y & 1) == 0 ? f2(5 + x + (y >> 1)) : f3(6 + x + (y >> 1));
        break;
    default:  // 8: horizontal up
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int z = x + 2 * y, k = y + (x >> 1);
                pred[y * 4 + x] = z > 5 ? E[0]
                                  : z == 5 ? static_cast<uint8_t>((E[1] + 3 * E[0] + 2) >> 2)
                                  : (z & 1) == 0 ? f2(2 - k) : f3(2 - k);
            }
        break;
    }
}

}  // namespace kv
