#include "capture/grab32_kernels.h"

#include <cstring>

namespace {

// Whether four 24-bit pixels at a equal the four 32-bit ones at b (their unused bytes aside). The
// words are packed here as the narrowing packs them, but compared as they come: a shared packing
// helper made a still key-frame step a third slower.
bool SameQuad(const uint8_t* a, const uint8_t* b) {
    uint32_t p[4], q[3];
    std::memcpy(p, b, 16);
    std::memcpy(q, a, 12);
    return q[0] == ((p[0] & 0x00FFFFFFu) | (p[1] << 24)) && q[1] == (((p[1] >> 8) & 0xFFFFu) | (p[2] << 16)) &&
           q[2] == (((p[2] >> 16) & 0xFFu) | (p[3] << 8));
}

bool SamePixel(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

int32_t FirstDiffRef(const uint8_t* a, const uint8_t* b, int32_t c) {
    int32_t x = 0;
    while (x + 4 <= c && SameQuad(a + 3 * x, b + 4 * x)) x += 4;
    while (x < c && SamePixel(a + 3 * x, b + 4 * x)) ++x;
    return x;
}

int32_t LastDiffRef(const uint8_t* a, const uint8_t* b, int32_t from, int32_t c) {
    int32_t x = c;
    while (x - 4 >= from && SameQuad(a + 3 * (x - 4), b + 4 * (x - 4))) x -= 4;
    while (x > from && SamePixel(a + 3 * (x - 1), b + 4 * (x - 1))) --x;
    return x - 1;
}

void NarrowRef(uint8_t* d, const uint8_t* s, int32_t w) {
    int32_t x = 0;
    // Four pixels at a time: four words in, three words out (little-endian, the pixel in the low
    // three bytes of its word).
    for (; x + 4 <= w; x += 4, s += 16, d += 12) {
        uint32_t p[4];
        std::memcpy(p, s, 16);
        const uint32_t out[3] = {(p[0] & 0x00FFFFFFu) | (p[1] << 24), ((p[1] >> 8) & 0xFFFFu) | (p[2] << 16),
                                 ((p[2] >> 16) & 0xFFu) | (p[3] << 8)};
        std::memcpy(d, out, 12);
    }
    for (; x < w; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

// A word at a time: every pixel but the last is read as a 4-byte word (its own three bytes and
// the next pixel's first; the pixel is the word's low three bytes), the last byte by byte, since
// nothing may follow it.
void WidenRef(uint8_t* d, const uint8_t* s, int32_t w) {
    if (w <= 0) return;
    for (int32_t x = 0; x + 1 < w; ++x) {
        uint32_t v;
        std::memcpy(&v, s + 3 * x, 4);
        v &= 0x00FFFFFFu;
        std::memcpy(d + 4 * x, &v, 4);
    }
    const int32_t x = w - 1;
    d[4 * x] = s[3 * x];
    d[4 * x + 1] = s[3 * x + 1];
    d[4 * x + 2] = s[3 * x + 2];
    d[4 * x + 3] = 0;
}

const Grab32Kernels kReference = {"reference", FirstDiffRef, LastDiffRef, NarrowRef, WidenRef};

struct Variants {
    const Grab32Kernels* all[2];
    int count;
};

const Variants& Available() {
    static const Variants v = [] {
        Variants r = {{&kReference, nullptr}, 1};
#if defined(__SSE2__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("ssse3")) r.all[r.count++] = &Grab32Ssse3();
#endif
        return r;
    }();
    return v;
}

}  // namespace

const Grab32Kernels& Grab32Reference() { return kReference; }

const Grab32Kernels& Grab32Active() {
    const Variants& v = Available();
    return *v.all[v.count - 1];
}

const Grab32Kernels* const* AllGrab32Kernels(int* n) {
    const Variants& v = Available();
    *n = v.count;
    return v.all;
}
