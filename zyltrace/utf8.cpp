#include "zyltrace/utf8.h"

#include <cstdint>

namespace {

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

uint32_t Unit(wchar_t ch) { return static_cast<uint32_t>(ch); }

}  // namespace

size_t EncodeUtf8(char* out, size_t capacity, const wchar_t* text) {
    size_t n = 0;
    for (const wchar_t* p = text; p && *p; ++p) {
        uint32_t cp = Unit(*p);
        if (IsHighSurrogate(cp) && IsLowSurrogate(Unit(p[1]))) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Unit(p[1]) - 0xDC00);
            ++p;
        } else if (IsHighSurrogate(cp) || IsLowSurrogate(cp) || cp > 0x10FFFF) {
            cp = 0xFFFD;
        }
        unsigned char bytes[4];
        size_t len;
        if (cp < 0x80) {
            bytes[0] = static_cast<unsigned char>(cp);
            len = 1;
        } else if (cp < 0x800) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            len = 2;
        } else if (cp < 0x10000) {
            bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            len = 3;
        } else {
            bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            len = 4;
        }
        if (capacity - n < len) break;
        for (size_t i = 0; i < len; ++i) out[n++] = static_cast<char>(bytes[i]);
    }
    return n;
}
