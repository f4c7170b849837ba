// Bounded wide-string copy and append with the semantics of StringCchCopyW / StringCchCatW:
// the result always ends with a terminator and is cut at capacity - 1 characters.
#pragma once
#include <cstddef>

void BoundedCopy(wchar_t* dst, size_t capacity, const wchar_t* src);
void BoundedAppend(wchar_t* dst, size_t capacity, const wchar_t* src);
