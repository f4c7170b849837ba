#include "pixel.h"

#include <cstdlib>

namespace kv {

int Sad(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
    int s = 0;
    for (int j = 0; j < h; ++j, a += as, b += bs)
        for (int i = 0; i < w; ++i) s += std::abs(a[i] - b[i]);
    return s;
}

namespace {
int Satd4x4(const uint8_t* a, int as, const uint8_t* b, int bs) {
    int d[16], t[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) d[j * 4 + i] = a[j * as + i] - b[j * bs + i];
    for (int j = 0; j < 4; ++j) {
        int s0 = d[j * 4] + d[j * 4 + 1], s1 = d[j * 4 + 2] + d[j * 4 + 3];
        int d0 = d[j * 4] - d[j * 4 + 1], d1 = d[j * 4 + 2] - d[j * 4 + 3];
        t[j * 4] = s0 + s1;
        t[j * 4 + 1] = s0 - s1;
        t[j * 4 + 2] = d0 - d1;
        t[j * 4 + 3] = d0 + d1;
    }
    int sum = 0;
    for (int i = 0; i < 4; ++i) {
        int s0 = t[i] + t[4 + i], s1 = t[8 + i] + t[12 + i];
        int d0 = t[i] - t[4 + i], d1 = t[8 + i] - t[12 + i];
        sum += std::abs(s0 + s1) + std::abs(s0 - s1) + std::abs(d0 - d1) + std::abs(d0 + d1);
    }
    return (sum + 1) >> 1;
}
}  // namespace

int Satd(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
    int s = 0;
    for (int j = 0; j < h; j += 4)
        for (int i = 0; i < w; i += 4) s += Satd4x4(a + j * as + i, as, b + j * bs + i, bs);
    return s;
}

}  // namespace kv
