#include "module/paths.h"

bool BoundedCopy(wchar_t* dst, size_t capacity, const wchar_t* src) {
    if (capacity == 0) return !src || !src[0];
    size_t i = 0;
    for (; src && src[i] && i + 1 < capacity; ++i) dst[i] = src[i];
    dst[i] = 0;
    return !src || !src[i];
}

bool BoundedAppend(wchar_t* dst, size_t capacity, const wchar_t* src) {
    size_t n = 0;
    while (n < capacity && dst[n]) ++n;
    if (n == capacity) {  // not terminated: terminate at the end, as a cut
        if (capacity > 0) dst[capacity - 1] = 0;
        return false;
    }
    return BoundedCopy(dst + n, capacity - n, src);
}
