// Bounded wide-string copy and append with the semantics of StringCchCopyW / StringCchCatW:
// the result always ends with a terminator and is cut at capacity - 1 characters. Each returns
// whether the whole source fitted: a caller that must not use a cut path (a cut file name can be
// another file's) refuses it when the result is false.
#pragma once
#include <cstddef>

bool BoundedCopy(wchar_t* dst, size_t capacity, const wchar_t* src);
bool BoundedAppend(wchar_t* dst, size_t capacity, const wchar_t* src);
