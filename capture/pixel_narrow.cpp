#include "capture/pixel_narrow.h"

#include <cstring>

void NarrowRow32To24(uint8_t* d, const uint8_t* s, int32_t w) {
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
